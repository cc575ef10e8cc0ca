#pragma once
// Serial 1-Wire adapters ("COM0".."COM15"): the driver calls over a DS2480B line driver
// behind a serial device file.
//
// Every call is one write and one read on the serial line: blocks are streamed in data mode
// and their answers read in one go, so a USB-serial converter's latency is paid once per call,
// not once per byte. The serial rate is raised to 19200 after the adapter answers: at that
// rate a byte arrives no faster than the chip can put it on the line at standard speed, so
// its one-byte input buffer never overruns while a block streams.

#include "links/OneWireDriver.h"
#include "links/drivers/Ds2480Protocol.h"
#include "links/drivers/SerialPort.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tkm {

// Reads one setting ("Порты/COM3"); nullopt when it is not set.
using SettingLookup = std::function<std::optional<std::string>(const std::string& key)>;

// The device file of "COMn": the setting "Порты/COMn", else /dev/ttyUSBn.
std::string serialDevicePath(int16_t portNumber, const SettingLookup& setting);

struct Ds2480Options {
    // The serial rate once the adapter answers at its power-up rate of 9600.
    ds2480::Baud baud = ds2480::Baud::B19200;
    // Longest wait for the first answer byte, beyond the time the bytes need on the lines.
    std::chrono::milliseconds answerTimeout{300};
};

class Ds2480Driver : public OneWireDriver {
  public:
    explicit Ds2480Driver(std::function<std::string(int16_t portNumber)> devicePath,
                          Ds2480Options options = {});
    ~Ds2480Driver() override;

    int32_t startSession(int16_t portNumber, int16_t portType, int32_t* options) override;
    int16_t setup(int32_t handle) override;
    int16_t touchReset(int32_t handle) override;
    int16_t touchByte(int32_t handle, int16_t byte) override;
    int16_t blockStream(int32_t handle, uint8_t* buffer, int16_t length) override;
    int16_t lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) override;
    void close(int32_t handle) override;
    void endSession(int32_t handle) override;

    // Serial bytes written and read since the driver was made (for throughput figures).
    uint64_t bytesWritten() const { return bytesWritten_; }
    uint64_t bytesRead() const { return bytesRead_; }

  private:
    struct Session {
        int16_t portNumber = 0;
        SerialPort port;
        bool ready = false;
        ds2480::Mode mode = ds2480::Mode::Command;
        bool pullUpArmed = false; // to start after the next byte
        bool pullUpOn = false;    // infinite-duration pull-up in force until terminated
        bool unsure = false;      // an exchange failed: stale answers may be queued
    };

    Session* find(int32_t handle);
    // Writes the exchange (ending a running pull-up first) and reads its answers into
    // `answer`. Returns 0 or a negative driver error code.
    int16_t transact(Session& session, const ds2480::Exchange& exchange,
                     std::vector<uint8_t>& answer);
    bool detectAdapter(Session& session);
    bool raiseBaud(Session& session);
    std::chrono::milliseconds timeoutFor(std::size_t answerBytes) const;

    std::function<std::string(int16_t)> devicePath_;
    Ds2480Options options_;
    std::map<int32_t, std::unique_ptr<Session>> sessions_;
    int32_t nextHandle_ = 1;
    uint64_t bytesWritten_ = 0;
    uint64_t bytesRead_ = 0;
};

} // namespace tkm
