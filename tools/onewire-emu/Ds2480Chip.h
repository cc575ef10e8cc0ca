#pragma once
// The serial line driver chip as its host sees it: bytes in, answer bytes out, 1-Wire
// activity on the line behind it. Command and data modes, resets, single bits with and without
// strong pull-up, pulses, the search accelerator and the configuration parameters. The speed
// bits of the reset, single-bit and search-accelerator commands set the line's timing for that
// command and for data mode after it; the serial rate parameter sets how long each byte takes
// on the serial line, both ways.

#include "PacedLine.h"
#include "links/drivers/Ds2480Protocol.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tkm::emu {

class Ds2480Chip {
  public:
    using Clock = PacedLine::Clock;

    explicit Ds2480Chip(PacedLine& line);

    // Power-up or break: command mode, 9600 baud, default parameters, waiting for the timing
    // byte. A pull-up in progress ends.
    void masterReset();
    // Bytes from the host, in order; answers are appended to `out`.
    void receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);
    // When a pulse of limited duration ends by itself; nullopt when none is running.
    std::optional<Clock::time_point> pulseDeadline() const;
    // Ends a limited pulse whose time has come (its answer goes to `out`).
    void expirePulse(std::vector<uint8_t>& out);

    ds2480::Mode mode() const { return mode_; }
    ds2480::Baud baud() const;
    bool pulseRunning() const { return pulse_.has_value(); }

  private:
    struct Pulse {
        uint8_t answer;
        std::optional<Clock::time_point> deadline; // none: until the host terminates it
        bool strongPullUp;
    };

    void take(uint8_t byte, std::vector<uint8_t>& out);
    void command(uint8_t byte, std::vector<uint8_t>& out);
    void data(uint8_t byte, std::vector<uint8_t>& out);
    void configuration(uint8_t byte, std::vector<uint8_t>& out);
    void singleBit(uint8_t command, std::vector<uint8_t>& out);
    void startPulse(uint8_t answer, bool strongPullUp, ds2480::Parameter duration);
    void endPulse(std::vector<uint8_t>& out);
    uint8_t searchByte(uint8_t directions);
    // The line's timing for a command's speed bits (flexible speed runs standard timing).
    void lineAt(ds2480::Speed speed);
    std::chrono::nanoseconds serialByteTime() const;

    PacedLine& line_;
    bool awaitingTimingByte_ = true;
    ds2480::Mode mode_ = ds2480::Mode::Command;
    bool escapePending_ = false; // 0xE3 seen in data mode
    bool searchAccelerator_ = false;
    bool armedAfterEveryByte_ = false;
    ds2480::Speed speed_ = ds2480::Speed::Regular;
    std::array<uint8_t, 8> parameters_{};
    std::optional<Pulse> pulse_;
};

} // namespace tkm::emu
