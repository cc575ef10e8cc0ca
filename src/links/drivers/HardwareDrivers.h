#pragma once
// The real-reader backends, ready to serve a resolver: serial adapters for port type 1
// ("COM0".."COM15") and USB adapters for port type 6 ("USB0".."USB15").
//
//   DriverResolver resolver;
//   addHardwareDrivers(resolver, settingLookup); // settingLookup reads "Порты/COMn"

#include "links/DriverResolver.h"
#include "links/drivers/Ds2480Driver.h"

namespace tkm {

// One serial driver serves every COM port; the device file of "COMn" comes from `settings`.
DriverFactory serialAdapterFactory(SettingLookup settings, Ds2480Options options = {});
// One USB driver serves every USB port, numbered in bus enumeration order. The USB library
// starts when the factory is made; a machine without USB simply has no such ports.
DriverFactory usbAdapterFactory();

void addHardwareDrivers(DriverResolver& resolver, SettingLookup settings = {});

} // namespace tkm
