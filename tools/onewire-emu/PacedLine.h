#pragma once
// A 1-Wire line that keeps the bus clock at standard-speed timing: each reset, slot and
// pull-up advances a cursor that the emulator can hold the wall clock to (real-time pacing),
// and the bus time used is counted. Strong pull-ups are timed here and handed to the line
// behind as a wait when they end.

#include "links/sim/OneWireLine.h"

#include <chrono>
#include <cstdint>

namespace tkm::emu {

class PacedLine : public sim::OneWireLine {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds ResetTime{960};
    static constexpr std::chrono::microseconds SlotTime{65};

    PacedLine(sim::OneWireLine& line, bool realtime) : line_(line), realtime_(realtime) {}

    // Called when bytes arrive: the bus cannot have been busy before `now`.
    void catchUp(Clock::time_point now);
    // Where the bus clock stands: the time the last operation ends.
    Clock::time_point cursor() const { return cursor_; }
    bool realtime() const { return realtime_; }

    std::chrono::microseconds busTime() const { return busTime_; }
    uint64_t resets() const { return resets_; }
    uint64_t slots() const { return slots_; }

    sim::LineReset reset() override;
    bool touchBit(bool bit) override;
    uint8_t touchByte(uint8_t byte) override;
    void setStrongPullUp(bool on) override;
    void wait(std::chrono::microseconds duration) override;

  private:
    void advance(std::chrono::microseconds duration);

    sim::OneWireLine& line_;
    bool realtime_;
    Clock::time_point cursor_ = Clock::now();
    std::chrono::microseconds busTime_{0};
    uint64_t resets_ = 0;
    uint64_t slots_ = 0;
    bool pullUp_ = false;
    Clock::time_point pullUpSince_{};
};

} // namespace tkm::emu
