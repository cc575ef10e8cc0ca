#pragma once
// A 64-kbit SRAM iButton (family 0x0C): 8192 bytes in 256 pages of 32, reached through a
// 32-byte scratchpad with target address TA1/TA2 and the E/S register.

#include "links/sim/SimulatedDevice.h"

#include <array>
#include <vector>

namespace tkm::sim {

class Ds1996Device : public SimulatedDevice {
  public:
    static constexpr uint8_t Family = 0x0C;
    static constexpr std::size_t MemorySize = 8192;
    static constexpr std::size_t ScratchpadSize = 32;

    // `memory` is the device's whole memory; shorter images are padded with 0xFF, longer
    // ones are refused with std::invalid_argument.
    explicit Ds1996Device(uint64_t romId, std::vector<uint8_t> memory = {});

    const std::vector<uint8_t>& memory() const { return memory_; }
    void setMemory(std::vector<uint8_t> memory);
    const std::array<uint8_t, ScratchpadSize>& scratchpad() const { return scratchpad_; }
    uint8_t endingStatus() const { return es_; }

  protected:
    void onCommand(uint8_t command, Micros now) override;
    void onByte(uint8_t byte, Micros now) override;
    uint8_t nextByte(Micros now) override;
    void onResetPulse() override;

  private:
    enum class Step {
        None,
        WriteTa1,
        WriteTa2,
        WriteData,
        ReadScratch,
        CopyTa1,
        CopyTa2,
        CopyEs,
        CopyDone,
        ReadTa1,
        ReadTa2,
        ReadData
    };

    std::vector<uint8_t> memory_;
    std::array<uint8_t, ScratchpadSize> scratchpad_{};
    uint16_t ta_ = 0;
    uint8_t es_ = 0;
    Step step_ = Step::None;
    uint16_t cursor_ = 0;
    uint16_t address_ = 0;
    int readIndex_ = 0;
    uint8_t copyTa1_ = 0;
    uint8_t copyTa2_ = 0;
    bool copied_ = false;
};

} // namespace tkm::sim
