/*
 * Builds the chip's command bytes from their bit fields, decodes its answers, and assembles whole
 * exchanges for both the driver and the emulator. Each exchange builder starts from the mode the
 * chip is in and prefixes the command-mode switch where a command needs it. It also records how
 * many answer bytes come back and the mode the chip is left in. Data bytes equal to the
 * command-mode switch are doubled so they stay data.
 */
#include "links/drivers/Ds2480Protocol.h"

namespace tkm::ds2480 {

namespace {

// Sets bits 7 and 0 and places the fields; e.g. a reset (function 2) at overdrive (2) gives 0x81 |
// 0x40 | 0x08 = 0xC9.
uint8_t communicationCommand(Function function, bool value, Speed speed, bool flag) {
    return static_cast<uint8_t>(0x81 | (static_cast<unsigned>(function) << 5) | (value ? 0x10 : 0) |
                                (static_cast<unsigned>(speed) << 2) | (flag ? 0x02 : 0));
}

// Leaves data mode when needed before a command.
void enterCommandMode(std::vector<uint8_t>& out, Mode mode) {
    if (mode == Mode::Data)
        out.push_back(CommandMode);
}

} // namespace

uint8_t resetCommand(Speed speed) {
    return communicationCommand(Function::Reset, false, speed, false);
}

uint8_t bitCommand(bool bit, Speed speed, bool strongPullUp) {
    return communicationCommand(Function::SingleBit, bit, speed, strongPullUp);
}

uint8_t searchAcceleratorCommand(bool on, Speed speed) {
    return communicationCommand(Function::SearchAccelerator, on, speed, false);
}

uint8_t pulseCommand(bool armAfterEveryByte) {
    // Speed bits 11 select the pulse timing; value bit 0 selects the 5 V pull-up, not 12 V.
    return static_cast<uint8_t>(0xED | (armAfterEveryByte ? 0x02 : 0));
}

// Only the top two bits are checked and the chip id bits are ignored; e.g. 0xCD gives Presence.
std::optional<ResetAnswer> decodeResetAnswer(uint8_t answer) {
    if ((answer & 0xC0) != 0xC0)
        return std::nullopt;
    return static_cast<ResetAnswer>(answer & 0x03);
}

// E.g. Presence without programming voltage gives 0xC0 | 0x0C | 1 = 0xCD.
uint8_t encodeResetAnswer(ResetAnswer answer, bool programmingVoltage) {
    return static_cast<uint8_t>(0xC0 | (programmingVoltage ? 0x20 : 0) | ChipId |
                                static_cast<unsigned>(answer));
}

bool decodeBitAnswer(uint8_t answer) {
    // Both low bits must be set for a 1.
    return (answer & 0x03) == 0x03;
}

uint8_t encodeBitAnswer(uint8_t command, bool bitRead) {
    return static_cast<uint8_t>((command & 0xFC) | (bitRead ? 0x03 : 0x00));
}

unsigned baudBitsPerSecond(Baud baud) {
    switch (baud) {
    case Baud::B9600:
        return 9600;
    case Baud::B19200:
        return 19200;
    case Baud::B57600:
        return 57600;
    case Baud::B115200:
        return 115200;
    }
    // Returned for any value outside the four enumerators.
    return 9600;
}

uint8_t configWrite(Parameter parameter, uint8_t value) {
    // Only the low three value bits are kept; e.g. baud rate (7) with code 1 gives 0x70 | 0x02 | 1
    // = 0x73.
    return static_cast<uint8_t>((static_cast<unsigned>(parameter) << 4) | ((value & 0x07) << 1) |
                                0x01);
}

uint8_t configRead(Parameter parameter) {
    // E.g. baud rate gives 7 << 1 | 1 = 0x0F, with the upper nibble clear as a read needs.
    return static_cast<uint8_t>((static_cast<unsigned>(parameter) << 1) | 0x01);
}

uint8_t configWriteAnswer(uint8_t command) {
    return static_cast<uint8_t>(command & 0xFE);
}

uint8_t configReadAnswer(Parameter parameter, uint8_t value) {
    (void)parameter; // the upper nibble of a read is 0000 whatever the parameter
    // E.g. baud code 1 reads back as 0x02.
    return static_cast<uint8_t>((value & 0x07) << 1);
}

void appendData(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        out.push_back(byte);
        if (byte == CommandMode)
            out.push_back(byte);
    }
}

Exchange resetExchange(Mode mode, Speed speed) {
    Exchange exchange;
    enterCommandMode(exchange.send, mode);
    exchange.send.push_back(resetCommand(speed));
    exchange.answerLength = 1;
    exchange.modeAfter = Mode::Command;
    return exchange;
}

// The answer count is the number of 1-Wire bytes, not of serial bytes; e.g. {0x55, 0xE3} from
// command mode sends E1 55 E3 E3 and expects 2 answers.
Exchange dataExchange(Mode mode, std::span<const uint8_t> bytes) {
    Exchange exchange;
    exchange.send.reserve(bytes.size() + 8);
    if (mode == Mode::Command)
        exchange.send.push_back(DataMode);
    appendData(exchange.send, bytes);
    exchange.answerLength = bytes.size();
    exchange.modeAfter = Mode::Data;
    return exchange;
}

Exchange byteWithPullUpExchange(Mode mode, uint8_t byte, Speed speed) {
    Exchange exchange;
    enterCommandMode(exchange.send, mode);
    for (int bit = 0; bit < 8; ++bit)
        exchange.send.push_back(bitCommand(((byte >> bit) & 1) != 0, speed, bit == 7));
    exchange.answerLength = 8;
    exchange.modeAfter = Mode::Command;
    return exchange;
}

Exchange endPullUpExchange() {
    Exchange exchange;
    exchange.send.push_back(TerminatePulse);
    exchange.answerLength = 1;
    exchange.modeAfter = Mode::Command;
    return exchange;
}

Exchange pullUpNowExchange(Mode mode) {
    Exchange exchange;
    enterCommandMode(exchange.send, mode);
    exchange.send.push_back(pulseCommand(false));
    exchange.answerLength = 0;
    exchange.modeAfter = Mode::Command;
    return exchange;
}

Exchange dataSpeedExchange(Mode mode, Speed speed) {
    Exchange exchange;
    enterCommandMode(exchange.send, mode);
    exchange.send.push_back(searchAcceleratorCommand(false, speed));
    exchange.answerLength = 0;
    exchange.modeAfter = Mode::Command;
    return exchange;
}

uint8_t bitsToByte(std::span<const uint8_t> bitAnswers) {
    // Bit i of the result comes from answer i; with fewer than eight answers the missing bits stay
    // 0.
    uint8_t byte = 0;
    for (std::size_t bit = 0; bit < 8 && bit < bitAnswers.size(); ++bit)
        if (decodeBitAnswer(bitAnswers[bit]))
            byte = static_cast<uint8_t>(byte | (1u << bit));
    return byte;
}

} // namespace tkm::ds2480
