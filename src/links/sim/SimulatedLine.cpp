/*
 * Runs the attached devices through each reset and time slot while keeping the bus clock and the
 * slot count. Every reset and bit first ends any strong pull-up and runs the actions that are due,
 * so a scheduled fault takes effect before the slot it names. A slot's level is the wired-AND of
 * the master's bit and each device's drive, and every device samples that level. The
 * unreliable-overdrive and flipped-bit options change only what the master reads.
 */
#include "links/sim/SimulatedLine.h"

#include <algorithm>

namespace tkm::sim {

void SimulatedLine::attach(std::shared_ptr<SimulatedDevice> device) {
    devices_.push_back(std::move(device));
}

void SimulatedLine::detach(const SimulatedDevice& device) {
    // Matches by address, so only the very object passed is removed.
    std::erase_if(devices_, [&](const auto& d) { return d.get() == &device; });
}

void SimulatedLine::detachAll() {
    devices_.clear();
}

void SimulatedLine::atByte(uint64_t byteIndex, std::function<void()> action) {
    // Kept in slots, eight per byte: byte 2 becomes due when slots_ reaches 16.
    scheduled_.push_back({byteIndex * 8, std::move(action)});
}

void SimulatedLine::flipBitAtByte(uint64_t byteIndex, int bit) {
    // Byte 2, bit 3 is slot 19.
    flippedSlots_.push_back(byteIndex * 8 + static_cast<uint64_t>(bit));
}

void SimulatedLine::runScheduled() {
    if (scheduled_.empty())
        return;
    // Actions may schedule more actions, so take the due ones out first.
    std::vector<Scheduled> due;
    // stable_partition keeps due actions in the order they were scheduled. An action added while
    // these run stays in scheduled_ until the next reset or slot, even if it is already due.
    auto firstLater = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                            [&](const Scheduled& s) { return s.slot <= slots_; });
    std::move(scheduled_.begin(), firstLater, std::back_inserter(due));
    scheduled_.erase(scheduled_.begin(), firstLater);
    for (auto& s : due)
        s.action();
}

LineReset SimulatedLine::reset() {
    setStrongPullUp(false);
    runScheduled();
    ++resets_;
    const Micros start = now_;
    // The clock advances even on a shorted line.
    now_ += resetTime(speed_);
    if (shorted_)
        return LineReset::Short;
    bool presence = false;
    for (const auto& device : devices_)
        presence = device->resetPulse(start, speed_) || presence;
    return presence ? LineReset::Presence : LineReset::NoPresence;
}

bool SimulatedLine::touchBit(bool bit) {
    setStrongPullUp(false);
    runScheduled();
    const Micros start = now_;
    const bool overdrive = speed_ == LineSpeed::Overdrive;
    now_ += slotTime(speed_);
    if (overdrive)
        ++overdriveSlots_;
    // The slot is counted even when shorted; a shorted line then reads 0, and no device sees the
    // slot.
    const uint64_t slot = slots_++;
    if (shorted_)
        return false;
    bool line = bit;
    for (const auto& device : devices_)
        line = device->drive(start, speed_) && line;
    for (const auto& device : devices_)
        device->sample(line, now_, speed_);
    // Applied after sampling: the devices heard the real level, but the master reads back only its
    // own bit.
    if (overdrive && overdriveUnreliable_)
        line = bit;
    // Applied last, so a flip also inverts the result of the unreliable-overdrive option.
    if (!flippedSlots_.empty() &&
        std::find(flippedSlots_.begin(), flippedSlots_.end(), slot) != flippedSlots_.end())
        line = !line;
    return line;
}

uint8_t SimulatedLine::touchByte(uint8_t byte) {
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (touchBit(((byte >> bit) & 1) != 0))
            result = static_cast<uint8_t>(result | (1 << bit));
    }
    return result;
}

void SimulatedLine::setStrongPullUp(bool on) {
    // Devices hear only changes, so the release each slot makes costs no calls while the pull-up
    // is off.
    if (on == pullUp_)
        return;
    pullUp_ = on;
    for (const auto& device : devices_)
        device->strongPullUp(on, now_);
}

void SimulatedLine::wait(std::chrono::microseconds duration) {
    if (duration.count() > 0)
        now_ += duration;
}

} // namespace tkm::sim
