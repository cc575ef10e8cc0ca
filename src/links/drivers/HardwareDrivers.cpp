#include "HardwareDrivers.h"

#include "Ds2490Driver.h"

namespace tkm {

DriverFactory SerialAdapterFactory(SettingLookup settings, Ds2480Options options) {
    auto driver = std::make_shared<Ds2480Driver>(
        [settings = std::move(settings)](int16_t portNumber) {
            return SerialDevicePath(portNumber, settings);
        },
        options);
    return [driver](int16_t, int16_t) -> std::shared_ptr<TmexDriver> { return driver; };
}

DriverFactory UsbAdapterFactory() {
    auto driver = std::make_shared<Ds2490Driver>();
    return [driver](int16_t, int16_t) -> std::shared_ptr<TmexDriver> { return driver; };
}

void AddHardwareDrivers(DriverResolver& resolver, SettingLookup settings) {
    resolver.add(PortTypeSerial, SerialAdapterFactory(std::move(settings)));
    resolver.add(PortTypeUsb, UsbAdapterFactory());
}

} // namespace tkm
