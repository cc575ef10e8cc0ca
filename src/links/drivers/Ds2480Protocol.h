#pragma once
// The serial line driver's byte protocol, as pure functions: what to send for each 1-Wire
// operation and how to read the answers. The driver (I/O) and the adapter emulator both use
// these, so the two ends cannot drift apart.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tkm::ds2480 {

// Mode switches: in data mode every byte is a 1-Wire byte; 0xE3 returns to command mode, so a
// data byte 0xE3 is sent twice.
constexpr uint8_t DataMode = 0xE1;
constexpr uint8_t CommandMode = 0xE3;
// Ends a strong pull-up or pulse of infinite duration; its own answer is none, the pulse's
// answer follows.
constexpr uint8_t TerminatePulse = 0xF1;
// The first byte after a master reset: calibrates the chip's baud detection, no answer.
constexpr uint8_t TimingByte = 0xC1;
// Chip id carried in bits 4..2 of every reset answer.
constexpr uint8_t ChipIdMask = 0x1C;
constexpr uint8_t ChipId = 0x0C;

enum class Speed : uint8_t { Regular = 0, Flexible = 1, Overdrive = 2 };

enum class Mode { Command, Data };

// Communication commands (bit 7 set): 1 ff v ss p 1 with function ff, value or polarity v,
// speed ss and the pull-up flag p.
enum class Function : uint8_t { SingleBit = 0, SearchAccelerator = 1, Reset = 2, Pulse = 3 };

constexpr bool isCommunicationCommand(uint8_t byte) {
    return (byte & 0x81) == 0x81;
}
constexpr bool isConfigurationCommand(uint8_t byte) {
    return (byte & 0x81) == 0x01;
}
constexpr Function functionOf(uint8_t command) {
    return static_cast<Function>((command >> 5) & 0x03);
}
constexpr Speed speedOf(uint8_t command) {
    return static_cast<Speed>((command >> 2) & 0x03);
}
constexpr bool valueBitOf(uint8_t command) {
    return (command & 0x10) != 0;
}
constexpr bool pullUpFlagOf(uint8_t command) {
    return (command & 0x02) != 0;
}

uint8_t resetCommand(Speed speed);
// A time slot writing `bit` (a 1 is also a read slot); `strongPullUp` starts the pull-up
// right after the slot.
uint8_t bitCommand(bool bit, Speed speed, bool strongPullUp = false);
uint8_t searchAcceleratorCommand(bool on, Speed speed);
// A strong pull-up now; `armAfterEveryByte` also arms one after each data-mode byte.
uint8_t pulseCommand(bool armAfterEveryByte);

enum class ResetAnswer { Shorted, Presence, AlarmingPresence, NoPresence };
// Bits 1..0 of a reset answer. nullopt when the byte is not a reset answer at all.
std::optional<ResetAnswer> decodeResetAnswer(uint8_t answer);
uint8_t encodeResetAnswer(ResetAnswer answer, bool programmingVoltage = false);

// A single-bit answer repeats bits 7..2 of the command and carries the bit read in bits 1..0.
bool decodeBitAnswer(uint8_t answer);
uint8_t encodeBitAnswer(uint8_t command, bool bitRead);
// A pulse answer repeats bits 7..2 of the pulse command (or 0xEC after a bit with pull-up).
constexpr bool isPulseAnswer(uint8_t answer) {
    return (answer & 0xE0) == 0xE0;
}

// Configuration commands (bit 7 clear): 0 ppp vvv 1 writes value vvv to parameter ppp;
// 0000 ppp 1 reads it back. The answer clears bit 0 (and carries the value when reading).
enum class Parameter : uint8_t {
    PullDownSlewRate = 1,
    ProgrammingPulseDuration = 2,
    StrongPullUpDuration = 3,
    WriteOneLowTime = 4,
    SampleOffset = 5,
    LoadSensor = 6,
    BaudRate = 7,
};
constexpr uint8_t StrongPullUpInfinite = 7;

enum class Baud : uint8_t { B9600 = 0, B19200 = 1, B57600 = 2, B115200 = 3 };
unsigned baudBitsPerSecond(Baud baud);

uint8_t configWrite(Parameter parameter, uint8_t value);
uint8_t configRead(Parameter parameter);
uint8_t configWriteAnswer(uint8_t command);
uint8_t configReadAnswer(Parameter parameter, uint8_t value);
// The value a read answer carries.
constexpr uint8_t configValueOf(uint8_t answer) {
    return (answer >> 1) & 0x07;
}
constexpr Parameter configParameterOf(uint8_t command) {
    return static_cast<Parameter>((command >> 4) & 0x07);
}

// One host-to-chip exchange: the bytes to write and the number of answer bytes to expect,
// which the caller reads in one go. `modeAfter` is where the chip stands afterwards.
struct Exchange {
    std::vector<uint8_t> send;
    std::size_t answerLength = 0;
    Mode modeAfter = Mode::Command;
};

// Reset with presence detect: one answer byte.
Exchange resetExchange(Mode mode, Speed speed);
// Bytes streamed in data mode: one answer byte each, the bytes the line carried.
Exchange dataExchange(Mode mode, std::span<const uint8_t> bytes);
// One byte sent as eight single-bit slots, least significant first, with the strong pull-up
// starting right after the last slot; eight answer bytes (see bitsToByte).
Exchange byteWithPullUpExchange(Mode mode, uint8_t byte, Speed speed);
// Ends a strong pull-up of infinite duration: one answer byte (the pulse answer).
Exchange endPullUpExchange();
// Starts a strong pull-up now; its answer comes when it ends.
Exchange pullUpNowExchange(Mode mode);
// Sets the speed of data mode without touching the line: the search accelerator switched off
// at that speed (the speed bits of any communication command carry over to data mode). No
// answer.
Exchange dataSpeedExchange(Mode mode, Speed speed);

uint8_t bitsToByte(std::span<const uint8_t> bitAnswers);

// Appends `bytes` as data-mode bytes, doubling 0xE3.
void appendData(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);

} // namespace tkm::ds2480
