/*
 * Drives USB 1-Wire bridges through libusb. startSession picks the n-th matching device, opens and
 * claims it, and stores a Session under a new integer handle; setup must then succeed, or reset,
 * block, level and speed calls return NotInitialized. Each line operation sends vendor control
 * transfers built by the protocol helpers, then polls the interrupt status endpoint until the
 * bridge reports idle. Two session flags track a pull-up armed for the next block and a pull-up
 * being held; resets, block exchanges and speed changes end a held pull-up first. close frees the
 * USB device but keeps the handle, endSession also drops the handle, and the destructor ends every
 * remaining session before libusb shuts down.
 */
#include "links/drivers/Ds2490Driver.h"

#include "links/drivers/DriverCodes.h"

#include <libusb.h>

#include <thread>
#include <vector>

namespace tkm {

using namespace ds2490;
using namespace std::chrono_literals;

namespace {

// The limit for each single USB transfer (control, bulk or interrupt); waitIdle's overall deadline
// is separate from it.
constexpr unsigned TransferTimeoutMs = 1000;
// Ports 0 to 15 are accepted; any other number is refused before the bus is enumerated.
constexpr int MaxPortNumber = 15;
// The buffer for one interrupt read: the 16 status bytes plus room for result codes, which
// decodeStatus takes from every byte past the sixteenth.
constexpr std::size_t StatusPacketSize = 32;

} // namespace

Ds2490Driver::Ds2490Driver(std::function<bool()> overdriveAllowed)
    : overdriveAllowed_(std::move(overdriveAllowed)) {
    // A null context is what startSession checks to refuse every port when libusb could not start.
    if (libusb_init(&context_) != 0)
        context_ = nullptr; // no USB here: every session start reports a missing port
}

Ds2490Driver::~Ds2490Driver() {
    // endSession erases the entry, so the loop takes begin() again each time until the map is
    // empty.
    while (!sessions_.empty())
        endSession(sessions_.begin()->first);
    if (context_ != nullptr)
        libusb_exit(context_);
}

Ds2490Driver::Session* Ds2490Driver::find(int32_t handle) {
    const auto it = sessions_.find(handle);
    // Unknown handles give null, and so do handles already ended, since handles are never reused.
    return it == sessions_.end() ? nullptr : it->second.get();
}

// Returns a new handle on success, 0 when another program holds the interface, or a driver code on
// failure; options are ignored.
int32_t Ds2490Driver::startSession(int16_t portNumber, int16_t portType, int32_t* options) {
    (void)options;
    if (context_ == nullptr || portType != PortTypeUsb || portNumber < 0 ||
        portNumber > MaxPortNumber)
        return driver_code::NoSuchNetwork;

    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &devices);
    libusb_device* chosen = nullptr;
    int seen = 0;
    // Only matching bridges are counted, so port 2 is the third matching device in list order; the
    // loop stops once one is chosen.
    for (ssize_t i = 0; i < count && chosen == nullptr; ++i) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is skipped and does not take a port number.
        if (libusb_get_device_descriptor(devices[i], &descriptor) != 0)
            continue;
        if (descriptor.idVendor == VendorId && descriptor.idProduct == ProductId &&
            seen++ == portNumber)
            chosen = libusb_ref_device(devices[i]);
    }
    if (devices != nullptr)
        libusb_free_device_list(devices, 1);
    if (chosen == nullptr)
        return driver_code::NoSuchNetwork;

    libusb_device_handle* usb = nullptr;
    const int opened = libusb_open(chosen, &usb);
    // The open handle keeps the device alive on its own, so the reference taken during the search
    // is dropped whether or not the open succeeded.
    libusb_unref_device(chosen);
    // A permission error counts as an adapter failure; any other open error as a missing port.
    if (opened != 0)
        return opened == LIBUSB_ERROR_ACCESS ? driver_code::AdapterFailure
                                             : driver_code::NoSuchNetwork;
    // The kernel binds its own 1-Wire driver to the bridge; it gets the device back on close.
    libusb_set_auto_detach_kernel_driver(usb, 1);
    const int claimed = libusb_claim_interface(usb, Interface);
    if (claimed != 0) {
        libusb_close(usb);
        // The handle is closed either way; a busy interface gives 0 and no session.
        return claimed == LIBUSB_ERROR_BUSY ? 0 : driver_code::AdapterFailure;
    }
    // On failure, steps are undone in reverse order: the interface is released, then the handle is
    // closed.
    if (libusb_set_interface_alt_setting(usb, Interface, AlternateSetting) != 0) {
        libusb_release_interface(usb, Interface);
        libusb_close(usb);
        return driver_code::AdapterFailure;
    }
    auto session = std::make_unique<Session>();
    session->usb = usb;
    // Handles count up from 1 and are never handed out twice.
    const int32_t handle = nextHandle_++;
    sessions_.emplace(handle, std::move(session));
    return handle;
}

bool Ds2490Driver::send(Session& session, const ControlTransfer& setup) {
    // A command with no data stage; any non-negative result counts as sent.
    return libusb_control_transfer(session.usb, setup.requestType,
                                   static_cast<uint8_t>(setup.request), setup.value, setup.index,
                                   nullptr, 0, TransferTimeoutMs) >= 0;
}

// Result codes from every packet read are gathered in order, while the flags and FIFO counts come
// from the latest packet only. Each read can block for up to TransferTimeoutMs, so the time spent
// can pass `timeout` by up to about a second. For example, with 200 ms, a read that times out
// after 1000 ms is followed by the deadline check, which then gives nullopt.
std::optional<Status> Ds2490Driver::waitIdle(Session& session, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Status collected;
    for (;;) {
        uint8_t packet[StatusPacketSize];
        int got = 0;
        const int rc = libusb_interrupt_transfer(session.usb, StatusEndpoint, packet, sizeof packet,
                                                 &got, TransferTimeoutMs);
        // A read timeout is not an error: got is then usually 0, the packet decodes to nothing,
        // and polling goes on.
        if (rc != 0 && rc != LIBUSB_ERROR_TIMEOUT)
            return std::nullopt;
        if (const auto status = decodeStatus({packet, static_cast<std::size_t>(got)})) {
            collected.results.insert(collected.results.end(), status->results.begin(),
                                     status->results.end());
            collected.flags = status->flags;
            collected.commandsQueued = status->commandsQueued;
            collected.bytesToLine = status->bytesToLine;
            collected.bytesFromLine = status->bytesFromLine;
            // Only an idle flag together with an empty command queue ends the wait; results
            // collected so far come back with it.
            if (status->idle())
                return collected;
        }
        // The deadline is checked after each read, so at least one read happens even with a zero
        // timeout.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
    }
}

int16_t Ds2490Driver::setup(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    // The bridge is reset, set to regular speed, its strong pull-up enabled, and the pull-up
    // duration set to unlimited, so that a pull-up lasts until endPullUp ends it.
    const ControlTransfer steps[] = {
        controlCommand(control::ResetDevice),
        modeCommand(mode::Speed, static_cast<uint16_t>(Speed::Regular)),
        modeCommand(mode::PulseEnable, mode::EnableStrongPullUp),
        modeCommand(mode::StrongPullUpDuration, InfiniteDuration),
    };
    for (const ControlTransfer& step : steps)
        if (!send(*session, step))
            return driver_code::SetupFailed;
    if (!waitIdle(*session, 500ms))
        return driver_code::SetupFailed;
    // The session state is reset only after the bridge has gone idle; a failed setup leaves ready
    // as it was.
    session->ready = true;
    session->pullUpArmed = false;
    session->pullUpOn = false;
    session->speed = Speed::Regular;
    // The callback is asked once per setup; an empty callback means overdrive is allowed.
    session->overdriveAllowed = !overdriveAllowed_ || overdriveAllowed_();
    return driver_code::SetupReady;
}

bool Ds2490Driver::endPullUp(Session& session) {
    // The flag is cleared before sending, so a failed halt still leaves the session recorded as
    // having no pull-up.
    session.pullUpOn = false;
    // Halting ends a pull-up held without limit; execution then resumes.
    return send(session, controlCommand(control::HaltWhenIdle)) &&
           send(session, controlCommand(control::ResumeExecution));
}

int16_t Ds2490Driver::touchReset(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    if (session->pullUpOn && !endPullUp(*session))
        return driver_code::AdapterFailure;
    // The reset runs at the speed the session last set.
    if (!send(*session, resetCommand(session->speed)))
        return driver_code::AdapterFailure;
    const auto status = waitIdle(*session, 200ms);
    if (!status)
        return driver_code::AdapterFailure;
    // The result codes gathered while waiting decide the outcome, for example a short code
    // anywhere gives ResetShorted.
    switch (resetOutcome(status->results)) {
    case ResetOutcome::Presence:
        return driver_code::ResetPresence;
    case ResetOutcome::AlarmingPresence:
        return driver_code::ResetAlarmingPresence;
    case ResetOutcome::NoPresence:
        return driver_code::ResetNoPresence;
    case ResetOutcome::Short:
        return driver_code::ResetShorted;
    }
    // This is reached only for a value outside the four outcomes.
    return driver_code::PacketError;
}

// Bytes are exchanged in place: each piece read back overwrites the bytes just sent. Returns count
// on success. For 300 bytes the pieces are 128, 128 and 44, and only the 44-byte piece carries the
// pull-up flag, so the pull-up starts after the last byte.
int16_t Ds2490Driver::exchange(Session& session, uint8_t* bytes, std::size_t count,
                               bool pullUpAfter) {
    if (session.pullUpOn && !endPullUp(session))
        return driver_code::AdapterFailure;
    // The bridge's FIFOs hold 128 bytes: longer blocks go through in pieces.
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(FifoSize, count - done);
        const bool last = done + piece == count;
        int moved = 0;
        // A short write counts as a failure, just as an error does.
        if (libusb_bulk_transfer(session.usb, DataOutEndpoint, bytes + done,
                                 static_cast<int>(piece), &moved, TransferTimeoutMs) != 0 ||
            static_cast<std::size_t>(moved) != piece)
            return driver_code::AdapterFailure;
        // The block command tells the bridge how many of the bytes just queued to put on the line.
        if (!send(session, blockCommand(static_cast<uint16_t>(piece), pullUpAfter && last)))
            return driver_code::AdapterFailure;
        // The wait grows with the piece: 228 ms for a full 128-byte piece.
        if (!waitIdle(session, std::chrono::milliseconds(100 + piece)))
            return driver_code::AdapterFailure;
        if (libusb_bulk_transfer(session.usb, DataInEndpoint, bytes + done, static_cast<int>(piece),
                                 &moved, TransferTimeoutMs) != 0 ||
            static_cast<std::size_t>(moved) != piece)
            return driver_code::AdapterFailure;
        done += piece;
    }
    // The pull-up is recorded only after every piece has succeeded.
    if (pullUpAfter)
        session.pullUpOn = true;
    return static_cast<int16_t>(count);
}

int16_t Ds2490Driver::touchByte(int32_t handle, int16_t byte) {
    // The single byte goes through touchByteAsBlock with this driver.
    return touchByteAsBlock(*this, handle, byte);
}

int16_t Ds2490Driver::blockStream(int32_t handle, uint8_t* buffer, int16_t length) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    // Null buffers, empty blocks and blocks over MaxBlockLength all give BlockTooLong.
    if (buffer == nullptr || length < 1 || length > driver_code::MaxBlockLength)
        return driver_code::BlockTooLong;
    const bool pullUp = session->pullUpArmed;
    // The armed pull-up is used up by this block even if the exchange then fails.
    session->pullUpArmed = false;
    return exchange(*session, buffer, static_cast<std::size_t>(length), pullUp);
}

// Operation 1 reads whether the strong pull-up is active. Operation 0 sets the level: level 0
// disarms and ends any pull-up; level 1 with primed 2 arms the pull-up for the next block and
// reports whether one is on now; level 1 with primed 0 starts it at once. Every other combination
// gives NotSupported.
int16_t Ds2490Driver::lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    if (operation == 1) {
        // The status is read by waiting for idle, so a pending command is finished before the
        // pull-up flag is read.
        const auto status = waitIdle(*session, 100ms);
        if (!status)
            return driver_code::AdapterFailure;
        return status->strongPullUpActive() ? 1 : 0;
    }
    if (operation != 0)
        return driver_code::NotSupported;
    if (level == 0) {
        session->pullUpArmed = false;
        if (session->pullUpOn && !endPullUp(*session))
            return driver_code::AdapterFailure;
        return 0;
    }
    if (level != 1)
        return driver_code::NotSupported;
    if (primed == 2) {
        session->pullUpArmed = true;
        return session->pullUpOn ? 1 : 0;
    }
    if (primed != 0)
        return driver_code::NotSupported;
    // A pull-up already held is not started again; the call still returns 1.
    if (!session->pullUpOn) {
        if (!send(*session, pullUpNowCommand()))
            return driver_code::AdapterFailure;
        session->pullUpOn = true;
    }
    return 1;
}

// Operation 1 reports the speed in force, operation 2 the fastest speed allowed, and operation 0
// asks for standard or overdrive.
int16_t Ds2490Driver::lineSpeed(int32_t handle, int16_t operation, int16_t speed) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    constexpr auto standard = static_cast<int16_t>(LineSpeed::Standard);
    constexpr auto overdrive = static_cast<int16_t>(LineSpeed::Overdrive);
    const auto inForce = [&] { return session->speed == Speed::Overdrive ? overdrive : standard; };
    if (operation == 1)
        return inForce();
    if (operation == 2)
        return session->overdriveAllowed ? overdrive : standard;
    if (operation != 0 || (speed != standard && speed != overdrive))
        return driver_code::NotSupported;
    if (speed == overdrive && !session->overdriveAllowed)
        return inForce(); // refused: the speed stays as it was
    const Speed wanted = speed == overdrive ? Speed::Overdrive : Speed::Regular;
    if (wanted != session->speed) {
        // A held pull-up is ended only when the speed actually changes.
        if (session->pullUpOn && !endPullUp(*session))
            return driver_code::AdapterFailure;
        for (const ControlTransfer& command : speedCommands(wanted))
            if (!send(*session, command))
                return driver_code::AdapterFailure;
        // The session speed is updated only after every speed command has been sent, so later
        // resets use the new speed.
        session->speed = wanted;
    }
    return inForce();
}

// The session stays in the map with no USB handle and not ready, so its handle then gives
// NotInitialized; a second close returns at once.
void Ds2490Driver::close(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr || session->usb == nullptr)
        return;
    if (session->pullUpOn)
        endPullUp(*session);
    libusb_release_interface(session->usb, Interface);
    libusb_close(session->usb); // the kernel driver is attached again here
    session->usb = nullptr;
    session->ready = false;
}

void Ds2490Driver::endSession(int32_t handle) {
    if (find(handle) == nullptr)
        return;
    close(handle);
    // close runs first, so the device is freed before its Session is destroyed.
    sessions_.erase(handle);
}

} // namespace tkm
