#pragma once
// The nine calls of the 1-Wire driver library, as one interface every backend fills:
// the simulated bus, the serial (DS2480B) adapter and the USB (DS2490) adapter.
// Result conventions are the library's; the session turns error codes into texts.
//
// Besides them, runSteps hands the adapter a run of those calls at once, for adapters that
// pay a turn-around per exchange; by default it simply makes the calls one after another.

#include <cstdint>
#include <span>

namespace tkm {

// The speed of the 1-Wire line; the values are the adapters' own codes (1 would be the
// flexible speed, which nothing here uses).
enum class LineSpeed : int16_t { Standard = 0, Overdrive = 2 };

// One call of a run handed to runSteps. `result` is what the call itself would return.
struct LineStep {
    enum class Kind : uint8_t {
        Reset, // touchReset
        Byte,  // touchByte of `value`
        Block, // blockStream of `length` bytes at `data`, exchanged in place
        Level, // lineLevel set: level `value`, primed `primed`
        Speed, // lineSpeed set: speed `value`
    };
    Kind kind = Kind::Reset;
    uint8_t* data = nullptr;
    int16_t length = 0;
    int16_t value = 0;
    int16_t primed = 0;
    int16_t result = 0;
};

class OneWireDriver {
  public:
    virtual ~OneWireDriver() = default;

    // > 0: session handle; 0: port held by another program; < 0: error code.
    virtual int32_t startSession(int16_t portNumber, int16_t portType, int32_t* options) = 0;
    // 1 or 2: ready; 0: setup failed; 3: no such network; 4: not supported; else error code.
    virtual int16_t setup(int32_t handle) = 0;
    // 1 or 2: a device answered; 0: none; 3: line shorted; 5: not supported; else error code.
    virtual int16_t touchReset(int32_t handle) = 0;
    // 0..255: the byte seen on the line (send 0xFF to read); < 0: error code.
    virtual int16_t touchByte(int32_t handle, int16_t byte) = 0;
    // Exchanges `length` (1..1023) bytes in place; returns the count exchanged or < 0.
    virtual int16_t blockStream(int32_t handle, uint8_t* buffer, int16_t length) = 0;
    // operation 0 set / 1 read; level 0 normal / 1 strong pull-up; primed 0 now / 2 after
    // the next byte. Returns the level in force (0..3) or < 0.
    virtual int16_t lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) = 0;
    // operation 0 set / 1 read / 2 the fastest speed this adapter and its settings allow;
    // speed as LineSpeed. Setting changes the timing of the resets and slots that follow and
    // puts nothing on the line; a speed not allowed is refused by leaving the speed as it was.
    // Returns the speed in force (or the fastest one) or < 0.
    virtual int16_t lineSpeed(int32_t handle, int16_t operation, int16_t speed) = 0;
    virtual void close(int32_t handle) = 0;
    virtual void endSession(int32_t handle) = 0;

    // Makes the calls of `steps` in order, filling in each result. Returns 0, or the error
    // code that ended the run: the step that failed carries it (with any others the adapter
    // lost along with it) and the steps after it are not made. A reset without presence or
    // a short block is a result, not an error: the run goes on.
    virtual int16_t runSteps(int32_t handle, std::span<LineStep> steps);
};

// A byte exchange served as a one-byte block, for backends whose adapters only stream blocks.
inline int16_t touchByteAsBlock(OneWireDriver& driver, int32_t handle, int16_t byte) {
    auto buffer = static_cast<uint8_t>(byte & 0xFF);
    const int16_t result = driver.blockStream(handle, &buffer, 1);
    return result < 0 ? result : static_cast<int16_t>(buffer);
}

inline int16_t OneWireDriver::runSteps(int32_t handle, std::span<LineStep> steps) {
    for (LineStep& step : steps) {
        switch (step.kind) {
        case LineStep::Kind::Reset:
            step.result = touchReset(handle);
            break;
        case LineStep::Kind::Byte:
            step.result = touchByte(handle, step.value);
            break;
        case LineStep::Kind::Block:
            step.result = blockStream(handle, step.data, step.length);
            break;
        case LineStep::Kind::Level:
            step.result = lineLevel(handle, 0, step.value, step.primed);
            break;
        case LineStep::Kind::Speed:
            step.result = lineSpeed(handle, 0, step.value);
            break;
        }
        if (step.result < 0)
            return step.result;
    }
    return 0;
}

// Port types of the reader list.
constexpr int16_t PortTypeSerial = 1; // "COM0".."COM15"
constexpr int16_t PortTypeUsb = 6;    // "USB0".."USB15"

} // namespace tkm
