#pragma once
// One 1-Wire session on one reader port: reset, bytes, blocks and the strong pull-up level,
// with every driver failure turned into an error with a fixed English text.

#include "core/Errors.h"
#include "links/DriverResolver.h"
#include "links/OneWireDriver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tkm {

constexpr const char* TmexModule = "TMEX_Unit";

// Largest block exchanged in one driver call.
constexpr int MaxBlockLength = 1023;
// A block length in 1..MaxBlockLength; anything else raises RangeError.
int16_t blockLength(int length);

using RomId = std::array<uint8_t, 8>;

// The error for a driver code, to be raised by the caller; `label` names the operation and
// appears only in the text for codes without a text of their own.
AppError driverError(int16_t code, const std::string& label);

// True when the CRC-8 of all eight bytes is 0.
bool romCrcValid(const uint8_t* rom);
bool sameRom(const uint8_t* a, const uint8_t* b);

class OneWireNetwork {
  public:
    // Starts and sets up a session on the port through the backend the resolver gives.
    OneWireNetwork(uint8_t portNumber, uint8_t portType, uint8_t option,
                   const DriverResolver& resolver = defaultDriverResolver());
    // The same on a given driver.
    OneWireNetwork(std::shared_ptr<OneWireDriver> driver, uint8_t portNumber, uint8_t portType,
                   uint8_t option);
    virtual ~OneWireNetwork();
    OneWireNetwork(const OneWireNetwork&) = delete;
    OneWireNetwork& operator=(const OneWireNetwork&) = delete;

    bool reset();
    uint8_t readByte();
    void writeByte(uint8_t byte);
    int readBlock(uint8_t* buffer, int length);
    // As readBlock after filling the buffer with read slots (0xFF).
    int readBytes(uint8_t* buffer, int length);
    int writeBlock(uint8_t* buffer, int length);
    // The line level now in force, 0..3 (1 = strong pull-up).
    int level();
    // Level 1 with primed 2 arms the strong pull-up after the next byte; level 0 with primed 0
    // returns the line to normal at once.
    void setLevel(uint8_t level, int16_t primed);

    int32_t handle() const { return handle_; }

  private:
    void start(uint8_t portNumber, uint8_t portType, uint8_t option);
    void release() noexcept;
    int exchangeBlock(uint8_t* buffer, int length, const char* label);

    std::shared_ptr<OneWireDriver> driver_;
    int32_t handle_ = 0;
};

} // namespace tkm
