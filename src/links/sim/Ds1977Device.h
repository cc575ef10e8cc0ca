#pragma once
// A password-protected 32-kbyte EEPROM iButton (family 0x37): 512 pages of 64 bytes, the last
// page holding the passwords and the password control byte. Read memory and copy scratchpad
// take a password and need the strong pull-up; the device sends its CRC-16 inverted.

#include "links/sim/SimulatedDevice.h"

#include <array>
#include <vector>

namespace tkm::sim {

class Ds1977Device : public SimulatedDevice {
  public:
    static constexpr uint8_t Family = 0x37;
    static constexpr std::size_t MemorySize = 32768;
    static constexpr std::size_t UserSize = 32704; // pages 0..510
    static constexpr std::size_t PageSize = 64;
    static constexpr uint16_t ReadPasswordAddress = 0x7FC0;
    static constexpr uint16_t FullPasswordAddress = 0x7FC8;
    static constexpr uint16_t PasswordControlAddress = 0x7FD0;
    // Strong pull-up the device needs after the last password bit, or to go on to the next
    // page of a read; it must start within PullUpStartLimit of the last bit.
    static constexpr Micros ReadPullUp{2640};
    static constexpr Micros CopyPullUp{22460};
    static constexpr Micros PullUpStartLimit{40};

    using Password = std::array<uint8_t, 8>;

    // `memory` is the device's whole memory (up to 32768 bytes, padded with 0xFF): a
    // 32704-byte image leaves the password page erased, so password checking is off.
    explicit Ds1977Device(uint64_t romId, std::vector<uint8_t> memory = {});

    const std::vector<uint8_t>& memory() const { return memory_; }
    void setMemory(std::vector<uint8_t> memory);
    // Stores both passwords and switches password checking on (control byte 0xAA).
    void setPasswords(const Password& readAccess, const Password& fullAccess);
    void disablePasswords();

    // A fault: the scratchpad keeps the first data byte of every write with its lowest bit
    // inverted, so read-backs disagree while their CRC is sound.
    void setScratchpadDefect(bool on) { scratchpadDefect_ = on; }

    // Copies that reached memory, for tests.
    int copies() const { return copies_; }

    void strongPullUp(bool on, Micros now) override;

  protected:
    void onCommand(uint8_t command, Micros now) override;
    void onByte(uint8_t byte, Micros now) override;
    uint8_t nextByte(Micros now) override;
    void onResetPulse() override;
    void beforeSlot(Micros now) override;
    void onByteSent(Micros now) override;

  private:
    enum class Step {
        None,
        WriteTa1,
        WriteTa2,
        WriteData,
        WriteCrc,
        ReadScratch,
        CopyTa1,
        CopyTa2,
        CopyEs,
        CopyPassword,
        CopyPower,
        CopyResult,
        ReadTa1,
        ReadTa2,
        ReadPassword,
        ReadPower,
        ReadData,
        ReadCrc,
        Ones
    };

    bool checkingPasswords() const;
    bool passwordMatches(uint16_t address) const;
    bool powered(Micros required, Micros now) const;
    void crcByte(uint8_t byte);
    void finishCopy(Micros now);
    uint8_t readAt(uint16_t address) const;

    std::vector<uint8_t> memory_;
    std::array<uint8_t, PageSize> scratchpad_{};
    uint16_t ta_ = 0;
    uint8_t es_ = 0;
    Step step_ = Step::None;
    uint16_t crc_ = 0;
    int crcIndex_ = 0;
    uint16_t cursor_ = 0;
    Password password_{};
    int passwordIndex_ = 0;
    uint8_t copyTa1_ = 0;
    uint8_t copyTa2_ = 0;
    bool copyAuthorised_ = false;
    bool copyOk_ = false;
    // When the device began to wait for power and when the pull-up came on and off.
    Micros powerWaitFrom_{0};
    Micros pullUpOn_{-1};
    Micros pullUpOff_{-1};
    bool readAllowed_ = false;
    bool scratchpadDefect_ = false;
    bool firstWrite_ = false;
    int copies_ = 0;
};

} // namespace tkm::sim
