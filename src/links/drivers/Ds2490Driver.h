#pragma once
// USB 1-Wire adapters ("USB0".."USB15"): the driver calls over a DS2490 bridge through
// libusb-1.0. "USBn" is the n-th bridge in bus enumeration order. The kernel's own driver
// for the bridge is detached while a session holds it and given the device back afterwards.
// The bridge runs its resets and slots at overdrive when asked and allowed; a run of calls
// (runSteps) is made one call after another, as USB has no serial turn-around to save.

#include "links/OneWireDriver.h"
#include "links/drivers/Ds2490Protocol.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct libusb_context;
struct libusb_device_handle;

namespace tkm {

class Ds2490Driver : public OneWireDriver {
  public:
    // `overdriveAllowed` is asked at each session's setup (the setting "Порты/Скорость");
    // empty: overdrive is allowed.
    explicit Ds2490Driver(std::function<bool()> overdriveAllowed = {});
    ~Ds2490Driver() override;
    Ds2490Driver(const Ds2490Driver&) = delete;
    Ds2490Driver& operator=(const Ds2490Driver&) = delete;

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
    struct Session {
        libusb_device_handle* usb = nullptr;
        bool ready = false;
        bool pullUpArmed = false;
        bool pullUpOn = false;
        bool overdriveAllowed = true;
        ds2490::Speed speed = ds2490::Speed::Regular;
    };

    Session* find(int32_t handle);
    bool send(Session& session, const ds2490::ControlTransfer& setup);
    // Polls the status until the bridge is idle; collects the result codes it reports.
    std::optional<ds2490::Status> waitIdle(Session& session, std::chrono::milliseconds timeout);
    bool endPullUp(Session& session);
    int16_t exchange(Session& session, uint8_t* bytes, std::size_t count, bool pullUpAfter);

    std::function<bool()> overdriveAllowed_;
    libusb_context* context_ = nullptr;
    std::map<int32_t, std::unique_ptr<Session>> sessions_;
    int32_t nextHandle_ = 1;
};

} // namespace tkm
