#pragma once
// Which driver backend serves a reader port. The session asks a resolver; the program builds
// one with every backend of this build (defaultDriverResolver), tests and demos build their
// own around the simulated bus. No global registry: whoever opens a session passes one.

#include "links/OneWireDriver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tkm {

// Builds (or hands out) the driver for one port of its type; nullptr when the port is absent.
using DriverFactory =
    std::function<std::shared_ptr<OneWireDriver>(int16_t portNumber, int16_t portType)>;

class DriverResolver {
  public:
    // Serves `portType` with `factory`; a later call for the same type replaces the earlier.
    DriverResolver& add(int16_t portType, DriverFactory factory);
    // Serves every port type that has no factory of its own.
    DriverResolver& addFallback(DriverFactory factory);

    // The driver for the port, or nullptr when no backend serves it.
    std::shared_ptr<OneWireDriver> resolve(int16_t portNumber, int16_t portType) const;

  private:
    std::map<int16_t, DriverFactory> factories_;
    DriverFactory fallback_;
};

// A resolver that hands the same driver out for every port (tests and demos).
DriverResolver singleDriverResolver(const std::shared_ptr<OneWireDriver>& driver);

// The resolver with the backends this build has.
DriverResolver defaultDriverResolver();

} // namespace tkm
