#include "PacedLine.h"

#include <algorithm>

namespace tkm::emu {

void PacedLine::catchUp(Clock::time_point now) {
    // Without pacing the slots take no wall time, so the cursor simply follows the clock.
    cursor_ = realtime_ ? std::max(cursor_, now) : now;
}

void PacedLine::advance(std::chrono::microseconds duration) {
    busTime_ += duration;
    if (realtime_)
        cursor_ += duration;
}

sim::LineReset PacedLine::reset() {
    ++resets_;
    advance(ResetTime);
    return line_.reset();
}

bool PacedLine::touchBit(bool bit) {
    ++slots_;
    advance(SlotTime);
    return line_.touchBit(bit);
}

uint8_t PacedLine::touchByte(uint8_t byte) {
    slots_ += 8;
    advance(8 * SlotTime);
    return line_.touchByte(byte);
}

void PacedLine::setStrongPullUp(bool on) {
    if (on == pullUp_)
        return;
    pullUp_ = on;
    if (on) {
        pullUpSince_ = cursor_;
        line_.setStrongPullUp(true);
        return;
    }
    const auto held =
        std::max(std::chrono::duration_cast<std::chrono::microseconds>(cursor_ - pullUpSince_),
                 std::chrono::microseconds{0});
    busTime_ += held;
    line_.wait(held);
    line_.setStrongPullUp(false);
}

void PacedLine::wait(std::chrono::microseconds duration) {
    advance(duration);
    line_.wait(duration);
}

} // namespace tkm::emu
