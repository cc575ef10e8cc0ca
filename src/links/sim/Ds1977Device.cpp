#include "links/sim/Ds1977Device.h"

#include "checksums/Checksums.h"
#include "links/sim/PagedMemory.h"

#include <algorithm>

namespace tkm::sim {

namespace {

constexpr uint8_t WriteScratchpad = 0x0F;
constexpr uint8_t ReadScratchpad = 0xAA;
constexpr uint8_t CopyScratchpad = 0x99;
constexpr uint8_t ReadMemory = 0x69;
constexpr uint8_t AuthorisationAccepted = 0x80;
constexpr uint8_t OffsetMask = 0x3F;
constexpr uint8_t PasswordsEnabled = 0xAA;
constexpr uint8_t CopySucceeded = 0xAA;

} // namespace

Ds1977Device::Ds1977Device(uint64_t romId, std::vector<uint8_t> memory) : SimulatedDevice(romId) {
    setMemory(std::move(memory));
}

void Ds1977Device::setMemory(std::vector<uint8_t> memory) {
    memory_ =
        paddedMemory(std::move(memory), MemorySize, "DS1977 memory image larger than 32768 bytes");
}

void Ds1977Device::setPasswords(const Password& readAccess, const Password& fullAccess) {
    std::copy(readAccess.begin(), readAccess.end(), memory_.begin() + ReadPasswordAddress);
    std::copy(fullAccess.begin(), fullAccess.end(), memory_.begin() + FullPasswordAddress);
    memory_[PasswordControlAddress] = PasswordsEnabled;
}

void Ds1977Device::disablePasswords() {
    memory_[PasswordControlAddress] = 0x00;
}

bool Ds1977Device::checkingPasswords() const {
    return memory_[PasswordControlAddress] == PasswordsEnabled;
}

bool Ds1977Device::passwordMatches(uint16_t address) const {
    return !checkingPasswords() ||
           std::equal(password_.begin(), password_.end(), memory_.begin() + address);
}

bool Ds1977Device::powered(Micros required, Micros now) const {
    if (pullUpOn_ < powerWaitFrom_ || pullUpOn_ - powerWaitFrom_ > PullUpStartLimit)
        return false;
    const Micros end = pullUpOff_ >= pullUpOn_ ? pullUpOff_ : now;
    return end - pullUpOn_ >= required;
}

void Ds1977Device::crcByte(uint8_t byte) {
    crc_ = oneWireCrc(1, &byte, crc_, Crc16);
}

uint8_t Ds1977Device::readAt(uint16_t address) const {
    // The passwords are write-only.
    if (address >= ReadPasswordAddress && address < PasswordControlAddress)
        return 0x00;
    return memory_[address];
}

void Ds1977Device::onResetPulse() {
    if (step_ == Step::CopyPower)
        finishCopy(Micros::max());
    step_ = Step::None;
}

void Ds1977Device::strongPullUp(bool on, Micros now) {
    if (on) {
        pullUpOn_ = now;
        pullUpOff_ = Micros{-1};
        return;
    }
    pullUpOff_ = now;
    if (step_ == Step::CopyPower) {
        finishCopy(now);
        talk();
    }
}

void Ds1977Device::finishCopy(Micros now) {
    copyOk_ = copyAuthorised_ && passwordMatches(FullPasswordAddress) && powered(CopyPullUp, now);
    if (copyOk_) {
        copyScratchpadToPage(memory_, scratchpad_, ta_, es_, OffsetMask);
        es_ |= AuthorisationAccepted;
        ++copies_;
    }
    step_ = Step::CopyResult;
}

void Ds1977Device::beforeSlot(Micros now) {
    if (step_ == Step::CopyPower) {
        finishCopy(now);
        talk();
    } else if (step_ == Step::ReadPower) {
        step_ = readAllowed_ && powered(ReadPullUp, now) && cursor_ < MemorySize ? Step::ReadData
                                                                                 : Step::Ones;
        talk();
    }
}

void Ds1977Device::onCommand(uint8_t command, Micros) {
    crc_ = 0;
    crcByte(command);
    switch (command) {
    case WriteScratchpad:
        step_ = Step::WriteTa1;
        break;
    case ReadScratchpad:
        step_ = Step::ReadScratch;
        cursor_ = 0;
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

void Ds1977Device::onByte(uint8_t byte, Micros now) {
    switch (step_) {
    case Step::WriteTa1:
    case Step::ReadTa1:
        crcByte(byte);
        ta_ = byte;
        step_ = step_ == Step::WriteTa1 ? Step::WriteTa2 : Step::ReadTa2;
        break;
    case Step::WriteTa2:
        crcByte(byte);
        ta_ = static_cast<uint16_t>((ta_ | (byte << 8)) & (MemorySize - 1));
        cursor_ = ta_ & OffsetMask;
        es_ = static_cast<uint8_t>(cursor_);
        firstWrite_ = true;
        step_ = Step::WriteData;
        break;
    case Step::WriteData:
        crcByte(byte);
        if (scratchpadDefect_ && firstWrite_)
            byte ^= 0x01;
        firstWrite_ = false;
        scratchpad_[cursor_] = byte;
        es_ = static_cast<uint8_t>(cursor_);
        if (++cursor_ == PageSize) {
            // A full scratchpad is answered with the CRC of everything received.
            step_ = Step::WriteCrc;
            crcIndex_ = 0;
            talk();
        }
        break;
    case Step::ReadTa2:
        crcByte(byte);
        cursor_ = static_cast<uint16_t>((ta_ | (byte << 8)) & (MemorySize - 1));
        passwordIndex_ = 0;
        step_ = Step::ReadPassword;
        break;
    case Step::CopyTa1:
        copyTa1_ = byte;
        step_ = Step::CopyTa2;
        break;
    case Step::CopyTa2:
        copyTa2_ = byte;
        step_ = Step::CopyEs;
        break;
    case Step::CopyEs:
        copyAuthorised_ = copyTa1_ == (ta_ & 0xFF) && copyTa2_ == (ta_ >> 8) && byte == es_;
        passwordIndex_ = 0;
        step_ = Step::CopyPassword;
        break;
    case Step::ReadPassword:
    case Step::CopyPassword:
        password_[static_cast<std::size_t>(passwordIndex_)] = byte;
        if (++passwordIndex_ < static_cast<int>(password_.size()))
            break;
        powerWaitFrom_ = now;
        if (step_ == Step::ReadPassword) {
            readAllowed_ =
                passwordMatches(ReadPasswordAddress) || passwordMatches(FullPasswordAddress);
            step_ = Step::ReadPower;
        } else {
            step_ = Step::CopyPower;
        }
        break;
    default:
        break;
    }
}

uint8_t Ds1977Device::nextByte(Micros) {
    switch (step_) {
    case Step::WriteCrc:
    case Step::ReadCrc:
        return static_cast<uint8_t>(~(crcIndex_ == 0 ? crc_ : crc_ >> 8));
    case Step::ReadScratch: {
        uint8_t byte = 0xFF;
        const int index = cursor_;
        const int dataEnd = static_cast<int>(PageSize) - (ta_ & OffsetMask) + 3;
        if (index == 0)
            byte = static_cast<uint8_t>(ta_ & 0xFF);
        else if (index == 1)
            byte = static_cast<uint8_t>(ta_ >> 8);
        else if (index == 2)
            byte = es_;
        else if (index < dataEnd)
            byte = scratchpad_[static_cast<std::size_t>((ta_ & OffsetMask) + index - 3)];
        else
            return static_cast<uint8_t>(~(index == dataEnd ? crc_ : crc_ >> 8));
        crcByte(byte);
        return byte;
    }
    case Step::ReadData: {
        const uint8_t byte = readAt(cursor_);
        crcByte(byte);
        return byte;
    }
    case Step::CopyResult:
        return copyOk_ ? CopySucceeded : 0xFF;
    default:
        return 0xFF;
    }
}

void Ds1977Device::onByteSent(Micros now) {
    switch (step_) {
    case Step::WriteCrc:
        if (++crcIndex_ == 2)
            step_ = Step::Ones;
        break;
    case Step::ReadScratch:
        if (++cursor_ > static_cast<int>(PageSize - (ta_ & OffsetMask)) + 4)
            step_ = Step::Ones;
        break;
    case Step::ReadData:
        if (++cursor_ % PageSize == 0) {
            step_ = Step::ReadCrc;
            crcIndex_ = 0;
        }
        break;
    case Step::ReadCrc:
        if (++crcIndex_ == 2) {
            // Each further page needs its own pull-up and starts a fresh CRC.
            crc_ = 0;
            powerWaitFrom_ = now;
            step_ = Step::ReadPower;
        }
        break;
    default:
        break;
    }
}

} // namespace tkm::sim
