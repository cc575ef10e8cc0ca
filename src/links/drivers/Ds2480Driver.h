#pragma once
// Serial 1-Wire adapters ("COM0".."COM15"): the driver calls over a DS2480B line driver
// behind a serial device file.
//
// Every call is one write and one read on the serial line, and so is a run of calls handed
// over at once (runSteps): blocks are streamed in data mode and all answers read in one go, so
// a USB-serial converter's latency is paid once per exchange, not once per byte.
//
// The chip buffers a single byte while it works on the line, so the serial rate follows the
// line speed. At standard speed it is 19,200 once the adapter answers at its power-up rate of
// 9,600: a byte arrives no faster than the chip puts one on the line. At overdrive it is
// 115,200: an overdrive byte on the line (80 us) is still shorter than a serial byte (87 us).
// A faster rate at standard speed would overrun the chip as soon as a block streams.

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
// The setting that names COM`portNumber`'s device file: "Порты/COMn".
std::string serialPortSettingKey(int portNumber);

struct Ds2480Options {
    // The serial rates at standard speed and at overdrive.
    ds2480::Baud standardBaud = ds2480::Baud::B19200;
    ds2480::Baud overdriveBaud = ds2480::Baud::B115200;
    // Asked at each session's setup: whether the line may run at overdrive (the setting
    // "Порты/Скорость"). Empty: it may.
    std::function<bool()> overdriveAllowed;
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
    int16_t lineSpeed(int32_t handle, int16_t operation, int16_t speed) override;
    void close(int32_t handle) override;
    void endSession(int32_t handle) override;
    int16_t runSteps(int32_t handle, std::span<LineStep> steps) override;

    // Serial bytes written and read, and write-and-read exchanges, since the driver was made
    // (for throughput figures).
    uint64_t bytesWritten() const { return bytesWritten_; }
    uint64_t bytesRead() const { return bytesRead_; }
    uint64_t exchanges() const { return exchanges_; }

  private:
    struct Session {
        int16_t portNumber = 0;
        SerialPort port;
        bool ready = false;
        ds2480::Mode mode = ds2480::Mode::Command;
        bool pullUpArmed = false; // to start after the next byte
        bool pullUpOn = false;    // infinite-duration pull-up in force until terminated
        bool unsure = false;      // an exchange failed: stale answers may be queued
        bool overdriveAllowed = true;
        LineSpeed speed = LineSpeed::Standard;            // of resets and slots
        ds2480::Speed dataSpeed = ds2480::Speed::Regular; // data mode's, from the last command
        ds2480::Baud baud = ds2480::Baud::B9600;
    };
    class Batch;

    Session* find(int32_t handle);
    // Writes `exchange` and reads its answers into `answer`. Returns 0 or a negative driver
    // error code.
    int16_t transact(Session& session, const ds2480::Exchange& exchange,
                     std::vector<uint8_t>& answer);
    bool detectAdapter(Session& session);
    // Switches the chip and the port to `baud`, in command mode; a running pull-up ends.
    bool changeBaud(Session& session, ds2480::Baud baud);
    int16_t changeSpeed(Session& session, int16_t speed);
    // One call made as a run of one step.
    int16_t single(int32_t handle, LineStep step);
    std::chrono::milliseconds timeoutFor(std::size_t answerBytes) const;

    std::function<std::string(int16_t)> devicePath_;
    Ds2480Options options_;
    std::map<int32_t, std::unique_ptr<Session>> sessions_;
    int32_t nextHandle_ = 1;
    uint64_t bytesWritten_ = 0;
    uint64_t bytesRead_ = 0;
    uint64_t exchanges_ = 0;
};

} // namespace tkm
