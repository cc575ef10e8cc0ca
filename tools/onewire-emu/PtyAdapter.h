#pragma once
// A serial 1-Wire adapter behind a pseudo-terminal: the host opens the terminal's path as it
// would a USB-serial adapter and talks to an emulated line driver chip whose line carries
// simulated devices.
//
// run() serves the terminal until stop(). Everything that touches the line runs on that
// thread; other threads hand work to it with post(). When the host closes the terminal the
// chip is reset, as an adapter powered from the port's lines is, and onHangUp is called.

#include "Ds2480Chip.h"
#include "PacedLine.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace tkm::emu {

struct PtyAdapterOptions {
    // Hold every reply until the time its serial bytes and 1-Wire slots take has passed in
    // real time.
    bool realtime = false;
    // Delay before each reply, as a USB-serial converter's latency timer adds.
    std::chrono::microseconds turnaround{0};
};

struct AdapterCounters {
    std::chrono::microseconds busTime{0};
    uint64_t resets = 0;
    uint64_t slots = 0;
    uint64_t overdriveSlots = 0;
    uint64_t bytesIn = 0;   // serial bytes from the host
    uint64_t bytesOut = 0;  // serial bytes to the host
    uint64_t answers = 0;   // replies, each one write of answer bytes to the host
    uint64_t lostBytes = 0; // bytes from the host that overran the chip's buffer
};

class PtyAdapter {
  public:
    // Opens the pseudo-terminal; throws std::runtime_error when it cannot.
    PtyAdapter(sim::OneWireLine& line, PtyAdapterOptions options);
    ~PtyAdapter();
    PtyAdapter(const PtyAdapter&) = delete;
    PtyAdapter& operator=(const PtyAdapter&) = delete;

    // The path the host opens.
    const std::string& path() const { return path_; }

    void run();
    // Safe from any thread and from a signal handler.
    void stop();
    // Runs `task` on the serving thread before the next bytes are handled.
    void post(std::function<void()> task);
    // Runs `task` on the serving thread and waits for it (use only while run() is serving).
    void call(const std::function<void()>& task);

    std::function<void()> onHangUp;
    // Sees every serial byte: `fromHost` true for what the host sent.
    std::function<void(bool fromHost, std::span<const uint8_t> bytes)> trace;

    // Read on the serving thread, or after run() returned.
    AdapterCounters counters() const;
    const Ds2480Chip& chip() const { return chip_; }

  private:
    void runTasks();
    void serveBytes(std::vector<uint8_t>& pending);
    void reply(std::vector<uint8_t>& answer);
    void hangUp();

    PacedLine paced_;
    Ds2480Chip chip_;
    PtyAdapterOptions options_;
    int master_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    bool hungUp_ = true;
    uint64_t bytesIn_ = 0;
    uint64_t bytesOut_ = 0;
    uint64_t answers_ = 0;
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
};

} // namespace tkm::emu
