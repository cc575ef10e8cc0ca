#pragma once
// An AT24C64 on a Linux I2C bus (/dev/i2c-N), at device address 0x50.

#include "eeprom/At24c64Adapter.h"

#include <array>
#include <chrono>

namespace tkm {

namespace i2c {
constexpr uint16_t At24c64DeviceAddress = 0x50;
// The word address goes out high byte first.
std::array<uint8_t, 2> wordAddress(uint16_t address);
std::array<uint8_t, 3> byteWrite(uint16_t address, uint8_t data);
} // namespace i2c

class I2cEeprom : public At24c64Adapter {
  public:
    // Opens the bus device; throws AppError naming the device and the system's reason.
    explicit I2cEeprom(const std::string& devicePath);
    ~I2cEeprom() override;
    I2cEeprom(const I2cEeprom&) = delete;
    I2cEeprom& operator=(const I2cEeprom&) = delete;

    int readByte(uint16_t address, uint8_t* byte) override;
    // Returns only after the chip acknowledges again, i.e. its write cycle is over.
    int writeByte(uint16_t address, uint8_t data) override;

    // The write cycle lasts at most 5 ms; anything far beyond that is a dead chip.
    static constexpr std::chrono::milliseconds WriteCycleLimit{25};

  private:
    int fd_ = -1;
};

} // namespace tkm
