#pragma once
// A 1-Wire line as the bus master sees it. The simulated devices sit behind one; the
// simulated driver and the serial-adapter emulator both drive it.

#include "links/OneWireDriver.h"

#include <chrono>
#include <cstdint>

namespace tkm::sim {

enum class LineReset { Presence, NoPresence, Short };

// How long a reset and a time slot take on the line at each speed.
inline constexpr std::chrono::microseconds StandardResetTime{960};
inline constexpr std::chrono::microseconds StandardSlotTime{65};
inline constexpr std::chrono::microseconds OverdriveResetTime{116};
inline constexpr std::chrono::microseconds OverdriveSlotTime{10};

constexpr std::chrono::microseconds resetTime(LineSpeed speed) {
    return speed == LineSpeed::Overdrive ? OverdriveResetTime : StandardResetTime;
}
constexpr std::chrono::microseconds slotTime(LineSpeed speed) {
    return speed == LineSpeed::Overdrive ? OverdriveSlotTime : StandardSlotTime;
}

class OneWireLine {
  public:
    virtual ~OneWireLine() = default;

    // The timing of the resets and slots that follow: devices at another speed neither see
    // them nor answer.
    virtual void setSpeed(LineSpeed speed) = 0;
    virtual LineReset reset() = 0;
    // One time slot: writes `bit` (a 1 is also a read slot) and returns what the line carried.
    virtual bool touchBit(bool bit) = 0;
    // Eight time slots, least significant bit first.
    virtual uint8_t touchByte(uint8_t byte) = 0;
    // Starts or ends the strong pull-up; its duration is measured on the line's own clock.
    virtual void setStrongPullUp(bool on) = 0;
    // Time passes on the line with no slots (for example while a pull-up is held).
    virtual void wait(std::chrono::microseconds duration) = 0;
};

} // namespace tkm::sim
