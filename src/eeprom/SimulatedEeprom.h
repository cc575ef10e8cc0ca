#pragma once
// A simulated AT24C64 whose memory lives in a file, so demos and tests keep it between runs.

#include "eeprom/At24c64Adapter.h"

#include <array>
#include <fstream>
#include <optional>
#include <string>

namespace tkm {

class SimulatedEeprom : public At24c64Adapter {
  public:
    // Loads FILE when it exists (shorter files are padded with erased bytes, 0xFF);
    // otherwise starts erased. Throws AppError when the file exists but cannot be read.
    explicit SimulatedEeprom(std::string path);

    int readByte(uint16_t address, uint8_t* byte) override;
    int writeByte(uint16_t address, uint8_t data) override;

    // After `count` more successful writes every write fails, as when the adapter is pulled.
    void failWritesAfter(std::size_t count) { writesLeft_ = count; }

    const std::array<uint8_t, At24c64Size>& memory() const { return memory_; }

  private:
    std::string path_;
    std::fstream file_;
    std::array<uint8_t, At24c64Size> memory_{};
    std::optional<std::size_t> writesLeft_;
};

} // namespace tkm
