/*
 * Builds driver factories for serial and USB ports from one setting lookup and registers both with
 * a resolver. Each factory makes one driver up front and returns it for every port, and both
 * drivers decide overdrive by the same speed setting, read again each time it is asked.
 */
#include "links/drivers/HardwareDrivers.h"

#include "links/drivers/Ds2490Driver.h"

#include <algorithm>
#include <cctype>

namespace tkm {

bool overdriveAllowed(const SettingLookup& settings) {
    // With no lookup, or with no value set (treated as empty), overdrive is allowed.
    if (!settings)
        return true;
    auto value = settings(ReaderSpeedSetting).value_or("");
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t");
    // The value is lower-cased and trimmed of spaces and tabs, and only an exact match of
    // "standard" forbids overdrive; " Standard\t" forbids it, while "standard speed" allows it.
    return first == std::string::npos || value.substr(first, last - first + 1) != "standard";
}

DriverFactory serialAdapterFactory(SettingLookup settings, Ds2480Options options) {
    // A callback from the caller is kept; only a missing one is replaced by the setting.
    if (!options.overdriveAllowed)
        options.overdriveAllowed = [settings] { return overdriveAllowed(settings); };
    auto driver = std::make_shared<Ds2480Driver>(
        [settings = std::move(settings)](int16_t portNumber) {
            return serialDevicePath(portNumber, settings);
        },
        options);
    // The port arguments are ignored, so every serial port shares one driver.
    return [driver](int16_t, int16_t) -> std::shared_ptr<OneWireDriver> { return driver; };
}

DriverFactory usbAdapterFactory(const SettingLookup& settings) {
    // The lookup is copied into the callback, which each session's setup calls again.
    auto driver = std::make_shared<Ds2490Driver>([settings] { return overdriveAllowed(settings); });
    return [driver](int16_t, int16_t) -> std::shared_ptr<OneWireDriver> { return driver; };
}

void addHardwareDrivers(DriverResolver& resolver, const SettingLookup& settings) {
    resolver.add(PortTypeSerial, serialAdapterFactory(settings));
    resolver.add(PortTypeUsb, usbAdapterFactory(settings));
}

} // namespace tkm
