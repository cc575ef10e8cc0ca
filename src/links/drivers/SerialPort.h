#pragma once
// A serial device file in raw 8N1 mode, held exclusively while open.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tkm {

class SerialPort {
  public:
    enum class OpenResult { Opened, Held, Missing, Failed };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `path` without becoming its controlling terminal. Held: another program has it
    // (our advisory lock or the terminal's exclusive flag); Missing: no such file.
    OpenResult open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Raw mode, 8 data bits, no parity, one stop bit, at `bitsPerSecond`.
    bool setSpeed(unsigned bitsPerSecond);
    bool sendBreak();
    void discardInput();
    bool write(std::span<const uint8_t> bytes);
    // Reads exactly `into.size()` bytes unless `timeout` passes first; returns the count read.
    std::size_t read(std::span<uint8_t> into, std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
};

} // namespace tkm
