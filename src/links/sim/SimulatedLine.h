#pragma once
// A 1-Wire line with simulated devices attached. Several devices combine wired-AND in every
// time slot, so two keys answering READ ROM at once give a garbled id. The line keeps its
// own clock: at standard speed a reset takes 960 us, a slot 65 us, a byte 520 us; at overdrive
// a reset 116 us, a slot 10 us, a byte 80 us. Strong pull-up durations are measured on it, so
// whoever holds a pull-up calls wait() for the time held.
// Faults: a shorted line, actions scheduled at a byte count (pull a device, swap one), a bit
// the master sees inverted at a given byte, and a probe that cannot keep overdrive timing.

#include "links/sim/OneWireLine.h"
#include "links/sim/SimulatedDevice.h"

#include <functional>
#include <memory>
#include <vector>

namespace tkm::sim {

class SimulatedLine : public OneWireLine {
  public:
    static constexpr Micros ResetTime = StandardResetTime;
    static constexpr Micros SlotTime = StandardSlotTime;
    static constexpr Micros OverdriveResetTime = sim::OverdriveResetTime;
    static constexpr Micros OverdriveSlotTime = sim::OverdriveSlotTime;

    void attach(std::shared_ptr<SimulatedDevice> device);
    void detach(const SimulatedDevice& device);
    void detachAll();
    const std::vector<std::shared_ptr<SimulatedDevice>>& devices() const { return devices_; }

    void setShorted(bool shorted) { shorted_ = shorted; }
    bool shorted() const { return shorted_; }

    // Bytes (eight slots each) the line has carried so far; single slots count as eighths.
    uint64_t bytesSoFar() const { return slots_ / 8; }
    // Runs `action` just before the first slot of byte number `byteIndex` (counted from the
    // line's start; compare bytesSoFar()).
    void atByte(uint64_t byteIndex, std::function<void()> action);
    // The master sees bit `bit` (0..7) of byte number `byteIndex` inverted.
    void flipBitAtByte(uint64_t byteIndex, int bit);
    // At overdrive the master misses every 0 a device sends (a long probe cable): the devices
    // hear the master, the master reads only its own bits back.
    void setOverdriveUnreliable(bool unreliable) { overdriveUnreliable_ = unreliable; }

    bool strongPullUpOn() const { return pullUp_; }
    // Bus time so far.
    Micros now() const { return now_; }
    int resets() const { return resets_; }
    LineSpeed speed() const { return speed_; }
    // Slots carried at overdrive so far.
    uint64_t overdriveSlots() const { return overdriveSlots_; }

    void setSpeed(LineSpeed speed) override { speed_ = speed; }
    LineReset reset() override;
    bool touchBit(bool bit) override;
    uint8_t touchByte(uint8_t byte) override;
    void setStrongPullUp(bool on) override;
    void wait(std::chrono::microseconds duration) override;

  private:
    struct Scheduled {
        uint64_t slot;
        std::function<void()> action;
    };

    void runScheduled();

    std::vector<std::shared_ptr<SimulatedDevice>> devices_;
    std::vector<Scheduled> scheduled_;
    std::vector<uint64_t> flippedSlots_;
    bool shorted_ = false;
    bool overdriveUnreliable_ = false;
    bool pullUp_ = false;
    uint64_t slots_ = 0;
    Micros now_{0};
    int resets_ = 0;
    LineSpeed speed_ = LineSpeed::Standard;
    uint64_t overdriveSlots_ = 0;
};

} // namespace tkm::sim
