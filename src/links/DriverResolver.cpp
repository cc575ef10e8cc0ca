#include "links/DriverResolver.h"

#include "links/drivers/HardwareDrivers.h"

namespace tkm {

DriverResolver& DriverResolver::add(int16_t portType, DriverFactory factory) {
    factories_[portType] = std::move(factory);
    return *this;
}

DriverResolver& DriverResolver::addFallback(DriverFactory factory) {
    fallback_ = std::move(factory);
    return *this;
}

std::shared_ptr<OneWireDriver> DriverResolver::resolve(int16_t portNumber, int16_t portType) const {
    const auto it = factories_.find(portType);
    if (it != factories_.end())
        return it->second ? it->second(portNumber, portType) : nullptr;
    return fallback_ ? fallback_(portNumber, portType) : nullptr;
}

DriverResolver singleDriverResolver(const std::shared_ptr<OneWireDriver>& driver) {
    DriverResolver resolver;
    resolver.addFallback([driver](int16_t, int16_t) { return driver; });
    return resolver;
}

DriverResolver defaultDriverResolver() {
    DriverResolver resolver;
    // Serial readers on their default device files (/dev/ttyUSBn); callers that honour the
    // "Порты/COMn" settings build their resolver with addHardwareDrivers and a lookup.
    addHardwareDrivers(resolver);
    return resolver;
}

} // namespace tkm
