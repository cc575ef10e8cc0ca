#pragma once
// The nine calls of the 1-Wire driver library, as one interface every backend fills:
// the simulated bus, the serial (DS2480B) adapter and the USB (DS2490) adapter.
// Result conventions are the library's; the session turns error codes into texts.

#include <cstdint>

namespace tkm {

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
    virtual void close(int32_t handle) = 0;
    virtual void endSession(int32_t handle) = 0;
};

// A byte exchange served as a one-byte block, for backends whose adapters only stream blocks.
inline int16_t touchByteAsBlock(OneWireDriver& driver, int32_t handle, int16_t byte) {
    auto buffer = static_cast<uint8_t>(byte & 0xFF);
    const int16_t result = driver.blockStream(handle, &buffer, 1);
    return result < 0 ? result : static_cast<int16_t>(buffer);
}

// Port types of the reader list.
constexpr int16_t PortTypeSerial = 1; // "COM0".."COM15"
constexpr int16_t PortTypeUsb = 6;    // "USB0".."USB15"

} // namespace tkm
