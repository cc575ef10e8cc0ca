#pragma once
// One 1-Wire session on one reader port: reset, bytes, blocks, the strong pull-up level and the
// line speed, with every driver failure turned into an error with a fixed English text. A run
// of operations whose answers do not decide what comes next goes to the adapter at once
// (LineSequence), and its answers are checked afterwards as the single operations check theirs.

#include "core/Errors.h"
#include "links/DriverResolver.h"
#include "links/LineSequence.h"
#include "links/OneWireDriver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tkm {

constexpr const char* TmexModule = "TMEX_Unit";

// Largest block exchanged in one driver call.
constexpr int MaxBlockLength = 1023;
// Operation names in the texts of driver codes without a text of their own.
constexpr const char* ReadBlockLabel = "ReadBlock\\TMBlockStream";
constexpr const char* WriteBlockLabel = "WriteBlock\\TMBlockStream";
// A block length in 1..MaxBlockLength; anything else raises RangeError.
int16_t blockLength(int length);

using RomId = std::array<uint8_t, 8>;

// The error for a driver code, to be raised by the caller; `label` names the operation and
// appears only in the text for codes without a text of their own.
AppError driverError(int16_t code, const std::string& label);

// What the session makes of each driver result: the value the operation gives, or the error it
// raises. The single operations and LineSequence share them.
bool presenceOf(int16_t result);
uint8_t byteReadOf(int16_t result);
void byteWrittenOf(int16_t result, uint8_t byte);
int blockOf(int16_t result, int16_t length, const char* label);
void levelSetOf(int16_t result, int16_t level, int16_t primed);
LineSpeed speedOf(int16_t result, const char* label);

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

    // Overdrive when the adapter and its settings allow it, else standard.
    LineSpeed fastestSpeed();
    LineSpeed speed();
    // The speed of the resets and slots that follow; returns the speed in force, which stays
    // as it was when the adapter refuses the one asked for.
    LineSpeed setSpeed(LineSpeed speed);

    // Hands every step of `sequence` to the adapter at once; then check each answer through
    // the sequence, in the order the steps were added.
    void run(LineSequence& sequence);

    int32_t handle() const { return handle_; }

  private:
    void start(uint8_t portNumber, uint8_t portType, uint8_t option);
    void release() noexcept;
    int exchangeBlock(uint8_t* buffer, int length, const char* label);

    std::shared_ptr<OneWireDriver> driver_;
    int32_t handle_ = 0;
};

} // namespace tkm
