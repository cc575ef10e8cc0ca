#pragma once
// An AT24C64 serial EEPROM reached one byte at a time: 8192 bytes, addresses 0..8191.

#include <cstdint>
#include <memory>
#include <string>

namespace tkm {

constexpr std::size_t At24c64Size = 8192;
constexpr std::size_t At24c64PageSize = 32;

class At24c64Adapter {
  public:
    virtual ~At24c64Adapter() = default;
    // Stores the byte at `address` into `*byte`; the result tells how it went (0 = done),
    // and callers may ignore it.
    virtual int readByte(uint16_t address, uint8_t* byte) = 0;
    // Writes `data` at `address`; returns 0 only once the byte is in the EEPROM.
    virtual int writeByte(uint16_t address, uint8_t data) = 0;
};

// Opens the adapter a setting names: "sim:FILE" for the simulated EEPROM kept in FILE,
// otherwise the path of a Linux I2C bus device such as "/dev/i2c-1".
// Throws AppError when the device cannot be opened.
std::unique_ptr<At24c64Adapter> openAt24c64(const std::string& setting);

} // namespace tkm
