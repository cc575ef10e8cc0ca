#include "links/sim/Ds1996Device.h"

#include "links/sim/PagedMemory.h"

namespace tkm::sim {

namespace {

constexpr uint8_t WriteScratchpad = 0x0F;
constexpr uint8_t ReadScratchpad = 0xAA;
constexpr uint8_t CopyScratchpad = 0x55;
constexpr uint8_t ReadMemory = 0xF0;
constexpr uint8_t AuthorisationAccepted = 0x80;
constexpr uint8_t Overflow = 0x40;
constexpr uint8_t OffsetMask = 0x1F;

} // namespace

Ds1996Device::Ds1996Device(uint64_t romId, std::vector<uint8_t> memory) : SimulatedDevice(romId) {
    setMemory(std::move(memory));
}

void Ds1996Device::setMemory(std::vector<uint8_t> memory) {
    memory_ =
        paddedMemory(std::move(memory), MemorySize, "DS1996 memory image larger than 8192 bytes");
}

void Ds1996Device::onResetPulse() {
    step_ = Step::None;
}

void Ds1996Device::onCommand(uint8_t command, Micros) {
    switch (command) {
    case WriteScratchpad:
        step_ = Step::WriteTa1;
        break;
    case ReadScratchpad:
        step_ = Step::ReadScratch;
        readIndex_ = 0;
        talk();
        break;
    case CopyScratchpad:
        step_ = Step::CopyTa1;
        break;
    case ReadMemory:
        step_ = Step::ReadTa1;
        break;
    default:
        step_ = Step::None;
        idle();
        break;
    }
}

void Ds1996Device::onByte(uint8_t byte, Micros) {
    switch (step_) {
    case Step::WriteTa1:
        ta_ = byte;
        step_ = Step::WriteTa2;
        break;
    case Step::WriteTa2:
        ta_ = static_cast<uint16_t>(ta_ | (byte << 8));
        cursor_ = ta_ & OffsetMask;
        es_ = static_cast<uint8_t>(cursor_);
        step_ = Step::WriteData;
        break;
    case Step::WriteData:
        if (cursor_ < ScratchpadSize) {
            scratchpad_[cursor_] = byte;
            es_ = static_cast<uint8_t>(cursor_);
            ++cursor_;
        } else {
            es_ |= Overflow;
        }
        break;
    case Step::CopyTa1:
        copyTa1_ = byte;
        step_ = Step::CopyTa2;
        break;
    case Step::CopyTa2:
        copyTa2_ = byte;
        step_ = Step::CopyEs;
        break;
    case Step::CopyEs: {
        copied_ = copyTa1_ == (ta_ & 0xFF) && copyTa2_ == (ta_ >> 8) && byte == es_ &&
                  (es_ & Overflow) == 0;
        if (copied_) {
            copyScratchpadToPage(memory_, scratchpad_, ta_, es_, OffsetMask);
            es_ |= AuthorisationAccepted;
        }
        step_ = Step::CopyDone;
        talk();
        break;
    }
    case Step::ReadTa1:
        address_ = byte;
        step_ = Step::ReadTa2;
        break;
    case Step::ReadTa2:
        address_ = static_cast<uint16_t>(address_ | (byte << 8));
        step_ = Step::ReadData;
        talk();
        break;
    default:
        break;
    }
}

uint8_t Ds1996Device::nextByte(Micros) {
    switch (step_) {
    case Step::ReadScratch: {
        const int index = readIndex_++;
        if (index == 0)
            return static_cast<uint8_t>(ta_ & 0xFF);
        if (index == 1)
            return static_cast<uint8_t>(ta_ >> 8);
        if (index == 2)
            return es_;
        const std::size_t offset = (ta_ & OffsetMask) + static_cast<std::size_t>(index - 3);
        return offset < ScratchpadSize ? scratchpad_[offset] : 0xFF;
    }
    case Step::CopyDone:
        // Once the copy is done the device holds the line low.
        return copied_ ? 0x00 : 0xFF;
    case Step::ReadData:
        return address_ < MemorySize ? memory_[address_++] : 0xFF;
    default:
        return 0xFF;
    }
}

} // namespace tkm::sim
