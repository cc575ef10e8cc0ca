#include "links/sim/SimulatedBus.h"

#include <algorithm>

namespace tkm::sim {

namespace {

constexpr int16_t SessionNotValid = -200;
constexpr int16_t NotSetUp = -1;
constexpr int16_t NotSupported = -3;
constexpr int16_t BlockTooLong = -8;
constexpr int16_t MaxBlock = 1023;

} // namespace

SimulatedBus::SimulatedBus(std::shared_ptr<SimulatedLine> line) : line_(std::move(line)) {}

void SimulatedBus::forceResult(DriverCall call, int nth, int32_t result) {
    forcedResults_[{call, calls(call) + nth}] = result;
}

bool SimulatedBus::forced(DriverCall call, int32_t& result) {
    const int count = ++calls_[static_cast<std::size_t>(call)];
    const auto it = forcedResults_.find({call, count});
    if (it == forcedResults_.end())
        return false;
    result = it->second;
    forcedResults_.erase(it);
    return true;
}

int16_t SimulatedBus::checkHandle(int32_t handle) const {
    if (handle_ <= 0 || handle != handle_)
        return SessionNotValid;
    return setUp_ ? 0 : NotSetUp;
}

void SimulatedBus::sleep(std::chrono::microseconds duration) {
    if (line_->strongPullUpOn() && pullUpLimit_.count() >= 0) {
        const auto left =
            std::max(pullUpStartedAt_ + pullUpLimit_ - line_->now(), std::chrono::microseconds{0});
        if (left < duration) {
            line_->wait(left);
            line_->setStrongPullUp(false);
            line_->wait(duration - left);
            return;
        }
    }
    line_->wait(duration);
}

void SimulatedBus::startPullUp() {
    line_->setStrongPullUp(true);
    pullUpStartedAt_ = line_->now();
    pullUpStartedWall_ = std::chrono::steady_clock::now();
}

void SimulatedBus::endPullUp() {
    if (!line_->strongPullUpOn())
        return;
    if (followWallClock_) {
        const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - pullUpStartedWall_);
        const auto held = line_->now() - pullUpStartedAt_;
        if (wall > held)
            sleep(wall - held);
    }
    line_->setStrongPullUp(false);
}

void SimulatedBus::beforeActivity() {
    endPullUp();
}

uint8_t SimulatedBus::exchange(uint8_t byte) {
    const uint8_t seen = line_->touchByte(byte);
    if (pullUpPrimed_) {
        pullUpPrimed_ = false;
        startPullUp();
    }
    return seen;
}

int32_t SimulatedBus::startSession(int16_t, int16_t, int32_t*) {
    int32_t result = 0;
    if (forced(DriverCall::StartSession, result)) {
        if (result > 0) {
            handle_ = result;
            setUp_ = false;
        }
        return result;
    }
    if (portBusy_ || handle_ > 0)
        return 0;
    handle_ = nextHandle_++;
    setUp_ = false;
    return handle_;
}

int16_t SimulatedBus::setup(int32_t handle) {
    int32_t result = 0;
    if (forced(DriverCall::Setup, result))
        return static_cast<int16_t>(result);
    if (handle_ <= 0 || handle != handle_)
        return SessionNotValid;
    setUp_ = true;
    line_->setSpeed(tkm::LineSpeed::Standard);
    return 1;
}

int16_t SimulatedBus::touchReset(int32_t handle) {
    int32_t result = 0;
    if (forced(DriverCall::TouchReset, result))
        return static_cast<int16_t>(result);
    if (const int16_t error = checkHandle(handle))
        return error;
    beforeActivity();
    pullUpPrimed_ = false;
    switch (line_->reset()) {
    case LineReset::Presence:
        return 1;
    case LineReset::NoPresence:
        return 0;
    case LineReset::Short:
        return 3;
    }
    return 0;
}

int16_t SimulatedBus::touchByte(int32_t handle, int16_t byte) {
    int32_t result = 0;
    if (forced(DriverCall::TouchByte, result))
        return static_cast<int16_t>(result);
    if (const int16_t error = checkHandle(handle))
        return error;
    beforeActivity();
    return exchange(static_cast<uint8_t>(byte));
}

int16_t SimulatedBus::blockStream(int32_t handle, uint8_t* buffer, int16_t length) {
    int32_t result = 0;
    if (forced(DriverCall::BlockStream, result))
        return static_cast<int16_t>(result);
    if (const int16_t error = checkHandle(handle))
        return error;
    if (length < 1 || length > MaxBlock)
        return BlockTooLong;
    beforeActivity();
    for (int16_t i = 0; i < length; ++i) {
        if (i > 0)
            beforeActivity();
        buffer[i] = exchange(buffer[i]);
    }
    return length;
}

int16_t SimulatedBus::lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) {
    int32_t result = 0;
    if (forced(DriverCall::OneWireLevel, result))
        return static_cast<int16_t>(result);
    if (const int16_t error = checkHandle(handle))
        return error;
    if (operation == 1)
        return line_->strongPullUpOn() ? 1 : 0;
    if (level == 0) {
        pullUpPrimed_ = false;
        endPullUp();
        return 0;
    }
    if (level != 1)
        return NotSupported;
    if (!pullUpSupported_)
        return 0;
    if (primed == 0) {
        startPullUp();
        return 1;
    }
    pullUpPrimed_ = true;
    return line_->strongPullUpOn() ? 1 : 0;
}

int16_t SimulatedBus::lineSpeed(int32_t handle, int16_t operation, int16_t speed) {
    int32_t result = 0;
    if (forced(DriverCall::LineSpeed, result))
        return static_cast<int16_t>(result);
    if (const int16_t error = checkHandle(handle))
        return error;
    constexpr auto overdrive = static_cast<int16_t>(tkm::LineSpeed::Overdrive);
    constexpr auto standard = static_cast<int16_t>(tkm::LineSpeed::Standard);
    if (operation == 2)
        return overdriveSupported_ ? overdrive : standard;
    if (operation == 0) {
        if (speed != standard && speed != overdrive)
            return NotSupported;
        if (speed == standard || overdriveSupported_)
            line_->setSpeed(static_cast<tkm::LineSpeed>(speed));
    } else if (operation != 1) {
        return NotSupported;
    }
    return static_cast<int16_t>(line_->speed());
}

void SimulatedBus::close(int32_t handle) {
    int32_t ignored = 0;
    if (forced(DriverCall::Close, ignored) || handle != handle_)
        return;
    endPullUp();
    setUp_ = false;
}

void SimulatedBus::endSession(int32_t handle) {
    int32_t ignored = 0;
    if (forced(DriverCall::EndSession, ignored) || handle != handle_)
        return;
    handle_ = 0;
    setUp_ = false;
}

} // namespace tkm::sim
