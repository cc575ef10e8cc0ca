#pragma once
// A simulated reader with a session open on it, for the transfer tests.

#include "core/Errors.h"
#include "links/DriverResolver.h"
#include "links/Ds1977Transfer.h"
#include "links/OneWireNetwork.h"
#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/PlainKey.h"
#include "links/sim/SimulatedBus.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tkm::test {

inline std::vector<uint8_t> patternImage(std::size_t size, uint8_t salt = 0) {
    std::vector<uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>((i * 7 + (i >> 8) + salt) & 0xFF);
    return image;
}

// The message of the AppError `action` raises; "<no error>" when it raises none.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& e) {
        return e.what();
    }
    return "<no error>";
}

struct SimReader {
    std::shared_ptr<sim::SimulatedBus> bus = std::make_shared<sim::SimulatedBus>();
    sim::SimulatedLine& line = bus->line();

    std::unique_ptr<OneWireNetwork> open() {
        return std::make_unique<OneWireNetwork>(0, PortTypeUsb, 3, singleDriverResolver(bus));
    }
    // The transfers' sleep, passing time on the simulated line.
    SleepFor sleeper() {
        return [b = bus](std::chrono::microseconds d) { b->sleep(d); };
    }
};

} // namespace tkm::test
