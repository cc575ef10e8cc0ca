#pragma once
// The nine driver calls over a simulated line, with the adapter's own faults: a port held by
// another program, no strong pull-up, a pull-up that ends early, and any result code forced
// on any call. Time spent on the line is counted at the speed in force. Like the simplest
// readers it offers standard speed only, unless overdrive is switched on.

#include "links/OneWireDriver.h"
#include "links/sim/SimulatedLine.h"

#include <array>
#include <chrono>
#include <map>
#include <memory>

namespace tkm::sim {

enum class DriverCall {
    StartSession,
    Setup,
    TouchReset,
    TouchByte,
    BlockStream,
    OneWireLevel,
    Close,
    EndSession,
    LineSpeed,
};
constexpr std::size_t DriverCallCount = 9;

class SimulatedBus : public OneWireDriver {
  public:
    explicit SimulatedBus(std::shared_ptr<SimulatedLine> line = std::make_shared<SimulatedLine>());

    SimulatedLine& line() { return *line_; }
    const std::shared_ptr<SimulatedLine>& sharedLine() const { return line_; }

    // Adapter faults.
    void setPortBusy(bool busy) { portBusy_ = busy; }
    void setStrongPullUpSupported(bool supported) { pullUpSupported_ = supported; }
    void setOverdriveSupported(bool supported) { overdriveSupported_ = supported; }
    // The pull-up drops by itself once held this long (on the line's clock).
    void setPullUpLimit(std::chrono::microseconds limit) { pullUpLimit_ = limit; }
    // The `nth` call (1-based, counted from now) of `call` returns `result` without touching
    // the line. For calls without a result it is simply skipped.
    void forceResult(DriverCall call, int nth, int32_t result);
    // When set, a pull-up ended through the driver has lasted at least the real time since it
    // began, so code that really sleeps while the pull-up is held powers the devices.
    void setPullUpFollowsWallClock(bool follow) { followWallClock_ = follow; }

    // Time passes with no slots (what the transfers' sleep does against the simulated bus).
    void sleep(std::chrono::microseconds duration);

    int calls(DriverCall call) const { return calls_[static_cast<std::size_t>(call)]; }
    bool sessionOpen() const { return handle_ > 0; }
    std::chrono::microseconds busTime() const { return line_->now(); }

    int32_t startSession(int16_t portNumber, int16_t portType, int32_t* options) override;
    int16_t setup(int32_t handle) override;
    int16_t touchReset(int32_t handle) override;
    int16_t touchByte(int32_t handle, int16_t byte) override;
    int16_t blockStream(int32_t handle, uint8_t* buffer, int16_t length) override;
    int16_t lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) override;
    int16_t lineSpeed(int32_t handle, int16_t operation, int16_t speed) override;
    void close(int32_t handle) override;
    void endSession(int32_t handle) override;

  private:
    bool forced(DriverCall call, int32_t& result);
    int16_t checkHandle(int32_t handle) const;
    void beforeActivity();
    uint8_t exchange(uint8_t byte);
    void startPullUp();
    void endPullUp();

    std::shared_ptr<SimulatedLine> line_;
    std::array<int, DriverCallCount> calls_{};
    std::map<std::pair<DriverCall, int>, int32_t> forcedResults_;
    bool portBusy_ = false;
    bool pullUpSupported_ = true;
    bool overdriveSupported_ = false;
    std::chrono::microseconds pullUpLimit_{-1};
    bool followWallClock_ = false;
    int32_t handle_ = 0;
    int32_t nextHandle_ = 1;
    bool setUp_ = false;
    bool pullUpPrimed_ = false;
    std::chrono::microseconds pullUpStartedAt_{0};
    std::chrono::steady_clock::time_point pullUpStartedWall_{};
};

} // namespace tkm::sim
