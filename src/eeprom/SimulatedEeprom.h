#pragma once
// A simulated AT24C64 whose memory lives in a file, so demos and tests keep it between runs.
//
// The file is only ever written by writes to the chip: reading leaves it untouched. The first
// write to a file that is missing or short makes it whole (8192 bytes) through a temporary
// file renamed into place; from then on each byte written goes to its place in the file, as
// in the chip, so an interrupted transfer leaves the bytes written so far and the rest as they
// were, never a short or empty file.

#include "eeprom/At24c64Adapter.h"

#include <array>
#include <optional>
#include <string>

namespace tkm {

class SimulatedEeprom : public At24c64Adapter {
  public:
    // Loads FILE when it exists (shorter files are padded with erased bytes, 0xFF);
    // otherwise starts erased. Throws AppError when the file exists but cannot be read.
    explicit SimulatedEeprom(std::string path);
    ~SimulatedEeprom() override;
    SimulatedEeprom(const SimulatedEeprom&) = delete;
    SimulatedEeprom& operator=(const SimulatedEeprom&) = delete;

    int readByte(uint16_t address, uint8_t* byte) override;
    int writeByte(uint16_t address, uint8_t data) override;

    // After `count` more successful writes every write fails, as when the adapter is pulled.
    void failWritesAfter(std::size_t count) { writesLeft_ = count; }

    const std::array<uint8_t, At24c64Size>& memory() const { return memory_; }

  private:
    bool storeByte(uint16_t address, uint8_t data);

    std::string path_;
    int fd_ = -1; // open for writing once the file is whole
    bool fileWhole_ = false;
    std::array<uint8_t, At24c64Size> memory_{};
    std::optional<std::size_t> writesLeft_;
};

} // namespace tkm
