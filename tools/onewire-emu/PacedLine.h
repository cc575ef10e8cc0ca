#pragma once
// A 1-Wire line that keeps the adapter's clock: each reset, slot and pull-up takes its time at
// the speed in force (standard: a reset 960 us, a slot 65 us; overdrive: 116 us and 10 us), and
// the serial line takes 10 bit times a byte each way at the chip's rate. The cursor is where
// the adapter's work ends; the emulator holds its replies until then (real-time pacing). Bus
// time, slots and lost bytes are counted. Strong pull-ups are timed here and handed to the
// line behind as a wait when they end.
//
// The chip buffers one byte from the host while it works on the line: a byte that arrives
// while the one before it still waits in that buffer is lost, as on the real chip when the
// serial line runs faster than the 1-Wire.

#include "links/sim/OneWireLine.h"

#include <chrono>
#include <cstdint>

namespace tkm::emu {

class PacedLine : public sim::OneWireLine {
  public:
    using Clock = std::chrono::steady_clock;
    PacedLine(sim::OneWireLine& line, bool realtime) : line_(line), realtime_(realtime) {}

    // Bytes from the host arrived at `now`, written in one go: the chip takes them one after
    // another as the serial line delivers them.
    void bytesArrived(Clock::time_point now);
    // The next of those bytes, `byteTime` after the one before it; false when it is lost.
    bool takeByte(std::chrono::nanoseconds byteTime);
    // `count` answer bytes are ready now; they leave one after another, `byteTime` each.
    void answered(std::size_t count, std::chrono::nanoseconds byteTime);
    // When the last answer so far has left the chip, on the paced clock.
    Clock::time_point answersSent() const;

    // The bus cannot have been busy before `now`.
    void catchUp(Clock::time_point now);
    // Where the bus clock stands: the time the last operation ends.
    Clock::time_point cursor() const { return cursor_; }
    bool realtime() const { return realtime_; }

    std::chrono::microseconds busTime() const { return busTime_; }
    uint64_t resets() const { return resets_; }
    uint64_t slots() const { return slots_; }
    uint64_t overdriveSlots() const { return overdriveSlots_; }
    uint64_t lostBytes() const { return lostBytes_; }

    void setSpeed(LineSpeed speed) override;
    sim::LineReset reset() override;
    bool touchBit(bool bit) override;
    uint8_t touchByte(uint8_t byte) override;
    void setStrongPullUp(bool on) override;
    void wait(std::chrono::microseconds duration) override;

  private:
    void advance(std::chrono::nanoseconds duration);
    void countSlots(uint64_t count);

    sim::OneWireLine& line_;
    bool realtime_;
    LineSpeed speed_ = LineSpeed::Standard;
    Clock::time_point cursor_ = Clock::now();
    std::chrono::microseconds busTime_{0};
    uint64_t resets_ = 0;
    uint64_t slots_ = 0;
    uint64_t overdriveSlots_ = 0;
    uint64_t lostBytes_ = 0;
    bool pullUp_ = false;
    Clock::time_point pullUpSince_{};
    // The bytes of one write from the host, timed from their arrival: when the last one
    // arrived and when it started, when the chip is done with the line, and when the answers
    // have left.
    Clock::time_point arrivedAt_ = cursor_;
    std::chrono::nanoseconds arrival_{0};
    std::chrono::nanoseconds lastStart_{0};
    std::chrono::nanoseconds busy_{0};
    std::chrono::nanoseconds sent_{0};
};

} // namespace tkm::emu
