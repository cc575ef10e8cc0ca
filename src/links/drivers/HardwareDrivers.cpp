#include "links/drivers/HardwareDrivers.h"

#include "links/drivers/Ds2490Driver.h"

namespace tkm {

DriverFactory serialAdapterFactory(SettingLookup settings, Ds2480Options options) {
    auto driver = std::make_shared<Ds2480Driver>(
        [settings = std::move(settings)](int16_t portNumber) {
            return serialDevicePath(portNumber, settings);
        },
        options);
    return [driver](int16_t, int16_t) -> std::shared_ptr<OneWireDriver> { return driver; };
}

DriverFactory usbAdapterFactory() {
    auto driver = std::make_shared<Ds2490Driver>();
    return [driver](int16_t, int16_t) -> std::shared_ptr<OneWireDriver> { return driver; };
}

void addHardwareDrivers(DriverResolver& resolver, SettingLookup settings) {
    resolver.add(PortTypeSerial, serialAdapterFactory(std::move(settings)));
    resolver.add(PortTypeUsb, usbAdapterFactory());
}

} // namespace tkm
