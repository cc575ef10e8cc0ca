#pragma once
// The real-reader backends, ready to serve a resolver: serial adapters for port type 1
// ("COM0".."COM15") and USB adapters for port type 6 ("USB0".."USB15").
//
//   DriverResolver resolver;
//   addHardwareDrivers(resolver, settingLookup); // settingLookup reads "Порты/COMn"

#include "links/DriverResolver.h"
#include "links/drivers/Ds2480Driver.h"

namespace tkm {

// The setting that keeps every reader at standard speed: "standard"; "auto" (or nothing) lets
// the transfers use overdrive with their way back to standard speed.
inline constexpr const char* ReaderSpeedSetting = "Порты/Скорость";
// Whether `settings` allow overdrive; anything but "standard" (in any case) does.
bool overdriveAllowed(const SettingLookup& settings);

// One serial driver serves every COM port; the device file of "COMn" comes from `settings`,
// and so does the speed setting unless `options` say otherwise.
DriverFactory serialAdapterFactory(SettingLookup settings, Ds2480Options options = {});
// One USB driver serves every USB port, numbered in bus enumeration order. The USB library
// starts when the factory is made; a machine without USB simply has no such ports.
DriverFactory usbAdapterFactory(const SettingLookup& settings = {});

void addHardwareDrivers(DriverResolver& resolver, const SettingLookup& settings = {});

} // namespace tkm
