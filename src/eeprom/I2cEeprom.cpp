/*
 * Drives an AT24C64 on a Linux I2C bus through combined I2C_RDWR transfers on the opened bus
 * device. A read sends the two-byte word address and reads one byte back in the same transaction.
 * A write sends the address and the data, then polls the chip with address-only writes until it
 * acknowledges or WriteCycleLimit passes. Both operations return 0 or -1. The object owns the file
 * descriptor and closes it in the destructor.
 */
#include "eeprom/I2cEeprom.h"

#include "core/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tkm {

namespace i2c {

// For example, 0x1234 gives {0x12, 0x34}. readByte and writeByte reject addresses of 8192 and
// above before calling this.
std::array<uint8_t, 2> wordAddress(uint16_t address) {
    return {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF)};
}

// The frame of a byte write: the two word-address bytes, then the data byte.
std::array<uint8_t, 3> byteWrite(uint16_t address, uint8_t data) {
    const auto word = wordAddress(address);
    return {word[0], word[1], data};
}

} // namespace i2c

namespace {

constexpr int Failed = -1;

// The message stores only the pointer to `bytes`, so the buffer must stay alive until the transfer
// has run.
i2c_msg message(uint16_t flags, uint8_t* bytes, uint16_t length) {
    i2c_msg m{};
    m.addr = i2c::At24c64DeviceAddress;
    m.flags = flags;
    m.len = length;
    m.buf = bytes;
    return m;
}

// Sends all `count` messages as one transaction. It returns false whenever the ioctl fails, and
// errno is left as the call set it.
bool transfer(int fd, i2c_msg* messages, uint32_t count) {
    i2c_rdwr_ioctl_data request{messages, count};
    return ioctl(fd, I2C_RDWR, &request) >= 0;
}

} // namespace

I2cEeprom::I2cEeprom(const std::string& devicePath) {
    fd_ = ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        throw AppError("Не удаётся открыть адаптер AT24C64 " + devicePath + ": " +
                       std::strerror(errno));
    unsigned long functions = 0;
    // I2C_RDWR needs plain I2C transfers, so a bus without I2C_FUNC_I2C is refused. The descriptor
    // is closed here because the destructor does not run when the constructor throws.
    if (ioctl(fd_, I2C_FUNCS, &functions) < 0 || (functions & I2C_FUNC_I2C) == 0) {
        ::close(fd_);
        throw AppError("Адаптер " + devicePath + " не поддерживает обмен I2C");
    }
}

I2cEeprom::~I2cEeprom() {
    if (fd_ >= 0)
        ::close(fd_);
}

int I2cEeprom::readByte(uint16_t address, uint8_t* byte) {
    if (address >= At24c64Size || byte == nullptr)
        return Failed;
    auto word = i2c::wordAddress(address);
    // Address write and byte read in one transaction, joined by a repeated start.
    i2c_msg messages[] = {message(0, word.data(), word.size()), message(I2C_M_RD, byte, 1)};
    // The address message and the read are sent together, so the read takes place at the address
    // just set.
    return transfer(fd_, messages, 2) ? 0 : Failed;
}

int I2cEeprom::writeByte(uint16_t address, uint8_t data) {
    if (address >= At24c64Size)
        return Failed;
    auto bytes = i2c::byteWrite(address, data);
    i2c_msg write = message(0, bytes.data(), bytes.size());
    // A failed data write returns at once, with no polling.
    if (!transfer(fd_, &write, 1))
        return Failed;
    // Acknowledge polling: the chip ignores its address until the write cycle ends.
    // Setting the word address again is harmless and needs no zero-length transfer.
    const auto deadline = std::chrono::steady_clock::now() + WriteCycleLimit;
    // The poll resends this same word address, which leaves the chip's address pointer where the
    // write put it.
    auto word = i2c::wordAddress(address);
    for (;;) {
        i2c_msg poll = message(0, word.data(), word.size());
        if (transfer(fd_, &poll, 1))
            return 0;
        // The deadline is checked only after a failed poll, so a poll that succeeds exactly at the
        // limit still counts as success.
        if (std::chrono::steady_clock::now() >= deadline)
            return Failed;
        ::usleep(200);
    }
}

} // namespace tkm
