/*
 * Wraps a simulated 1-Wire line and forwards each reset, slot, pull-up and wait to it, while
 * charging each operation's duration to a paced clock. For each host write, bytesArrived starts
 * offsets from the moment the bytes arrived, and takeByte admits or drops each byte against the
 * chip's one-byte buffer. answered and answersSent then place the replies after the line work.
 * catchUp keeps the cursor from falling behind the wall clock.
 */
#include "PacedLine.h"

#include <algorithm>

namespace tkm::emu {

using std::chrono::nanoseconds;

void PacedLine::bytesArrived(Clock::time_point now) {
    catchUp(now);
    arrivedAt_ = now;
    // A chip still busy from before (only when paced) takes the new bytes after that.
    busy_ = realtime_ ? std::max(nanoseconds{0}, cursor_ - now) : nanoseconds{0};
    arrival_ = nanoseconds{0};
    lastStart_ = nanoseconds{0};
    sent_ = nanoseconds{0};
}

bool PacedLine::takeByte(nanoseconds byteTime) {
    arrival_ += byteTime;
    // The byte before this one started only after this one arrived, so the buffer was still full.
    // Example: a byte arrives at 1 ms and the chip is busy until 5 ms; byte 2, arriving at 2 ms,
    // waits in the buffer and starts at 5 ms; byte 3, arriving at 3 ms, is lost.
    if (lastStart_ > arrival_) {
        ++lostBytes_;
        return false;
    }
    lastStart_ = std::max(arrival_, busy_);
    busy_ = lastStart_;
    if (realtime_)
        cursor_ = std::max(cursor_, arrivedAt_ + busy_);
    return true;
}

void PacedLine::answered(std::size_t count, nanoseconds byteTime) {
    if (count > 0)
        sent_ = std::max(sent_, busy_) + byteTime * static_cast<long>(count);
}

PacedLine::Clock::time_point PacedLine::answersSent() const {
    return std::chrono::time_point_cast<Clock::duration>(arrivedAt_ + std::max(sent_, busy_));
}

void PacedLine::catchUp(Clock::time_point now) {
    // Without pacing the slots take no wall time, so the cursor simply follows the clock.
    if (!realtime_) {
        cursor_ = now;
        return;
    }
    cursor_ = std::max(cursor_, now);
    busy_ = std::max(busy_, nanoseconds(cursor_ - arrivedAt_));
}

void PacedLine::advance(nanoseconds duration) {
    busTime_ += std::chrono::duration_cast<std::chrono::microseconds>(duration);
    busy_ += duration;
    if (realtime_)
        cursor_ += std::chrono::duration_cast<Clock::duration>(duration);
}

void PacedLine::countSlots(uint64_t count) {
    slots_ += count;
    if (speed_ == LineSpeed::Overdrive)
        overdriveSlots_ += count;
}

void PacedLine::setSpeed(LineSpeed speed) {
    speed_ = speed;
    line_.setSpeed(speed);
}

sim::LineReset PacedLine::reset() {
    ++resets_;
    advance(sim::resetTime(speed_));
    return line_.reset();
}

bool PacedLine::touchBit(bool bit) {
    countSlots(1);
    advance(sim::slotTime(speed_));
    return line_.touchBit(bit);
}

uint8_t PacedLine::touchByte(uint8_t byte) {
    countSlots(8);
    advance(8 * sim::slotTime(speed_));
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
    // The hold is measured on the cursor and clamped at zero. It is then handed to the line behind
    // as a single wait before the pull-up is released.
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
