/*
 * Drives a serial 1-Wire line driver chip through a SerialPort and keeps one Session per handle in
 * a map that the driver owns. A session must be started and then set up before runSteps accepts
 * work. Setup sends a break and the timing byte, runs a probe and changes the baud rate. Each run
 * of steps is planned into a Batch, which appends command and data bytes into one Exchange while
 * tracking the chip's mode, data speed and pull-up. transact writes that exchange and reads every
 * answer in one read, and the Batch hands the answers back as each step's result. The single-call
 * entry points wrap one step and take the same path, and the byte and exchange counters grow on
 * every write and read.
 */
#include "links/drivers/Ds2480Driver.h"

#include "links/drivers/DriverCodes.h"

#include <algorithm>
#include <thread>

namespace tkm {

using namespace ds2480;
using namespace std::chrono_literals;

namespace {

// Highest "COMn" number startSession accepts; anything above it, or below 0, gives NoSuchNetwork.
constexpr int16_t MaxPortNumber = 15;

} // namespace

// Appends the decimal port number to the fixed prefix, so port 3 gives the key ending in "COM3".
std::string serialPortSettingKey(int portNumber) {
    return "Порты/COM" + std::to_string(portNumber);
}

// An empty lookup, or a setting that is unset or empty, falls back to the default path; e.g. port
// 2 with no setting gives /dev/ttyUSB2.
std::string serialDevicePath(int16_t portNumber, const SettingLookup& setting) {
    if (setting) {
        if (auto configured = setting(serialPortSettingKey(portNumber));
            configured && !configured->empty())
            return *configured;
    }
    return "/dev/ttyUSB" + std::to_string(portNumber);
}

// devicePath is called once per startSession to name the device file; options are read at every
// setup and every speed change.
Ds2480Driver::Ds2480Driver(std::function<std::string(int16_t)> devicePath, Ds2480Options options)
    : devicePath_(std::move(devicePath)), options_(std::move(options)) {}

// endSession erases the entry it closes, so each pass takes the first remaining handle until the
// map is empty; each ready session is left with no pull-up and in command mode.
Ds2480Driver::~Ds2480Driver() {
    while (!sessions_.empty())
        endSession(sessions_.begin()->first);
}

// The pointer is owned by sessions_ and stays valid until endSession erases that handle.
Ds2480Driver::Session* Ds2480Driver::find(int32_t handle) {
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second.get();
}

// E.g. with the default 300 ms and 9 answer bytes the wait is 300 + 27 = 327 ms.
std::chrono::milliseconds Ds2480Driver::timeoutFor(std::size_t answerBytes) const {
    // Each byte needs about 1 ms on a 9600 baud line and 0.6 ms on the 1-Wire; allow triple.
    return options_.answerTimeout + std::chrono::milliseconds(3 * answerBytes);
}

// Opens the port but does not talk to the adapter yet; setup must follow before any line call.
// Handles count up from 1 and are only ever incremented.
int32_t Ds2480Driver::startSession(int16_t portNumber, int16_t portType, int32_t* options) {
    (void)options;
    if (portType != PortTypeSerial || portNumber < 0 || portNumber > MaxPortNumber)
        return driver_code::NoSuchNetwork;
    auto session = std::make_unique<Session>();
    session->portNumber = portNumber;
    // Only an opened port yields a handle; on every other result the new session is dropped.
    switch (session->port.open(devicePath_(portNumber))) {
    case SerialPort::OpenResult::Opened:
        break;
    case SerialPort::OpenResult::Held:
        // A held port returns 0 and records no session.
        return 0;
    case SerialPort::OpenResult::Missing:
        return driver_code::NoSuchNetwork;
    case SerialPort::OpenResult::Failed:
        return driver_code::AdapterFailure;
    }
    const int32_t handle = nextHandle_++;
    sessions_.emplace(handle, std::move(session));
    return handle;
}

// Returns true only when the chip echoes the pull-up write as expected and the baud read answer
// has bits 7..4 and bit 0 clear. The port ends at 9600 baud with the chip in command mode.
bool Ds2480Driver::detectAdapter(Session& session) {
    SerialPort& port = session.port;
    if (!port.setSpeed(9600))
        return false;
    // Recorded before the chip is heard, so the changeBaud that follows compares against 9600 and
    // always sends the change.
    session.baud = Baud::B9600;
    // A break resets the chip to command mode at 9600 baud; the timing byte that follows
    // calibrates it and gets no answer.
    port.sendBreak();
    std::this_thread::sleep_for(2ms);
    port.discardInput();
    const uint8_t timing = TimingByte;
    if (!port.write({&timing, 1}))
        return false;
    bytesWritten_ += 1;
    std::this_thread::sleep_for(4ms);
    // Drops anything the break or the timing byte produced, so the probe's two answers are the
    // first bytes read.
    port.discardInput();
    session.mode = Mode::Command;

    // An infinite pull-up duration lets the host end each pull-up itself; reading the baud
    // rate back proves that a line driver answers.
    Exchange probe;
    probe.send = {configWrite(Parameter::StrongPullUpDuration, StrongPullUpInfinite),
                  configRead(Parameter::BaudRate)};
    probe.answerLength = 2;
    std::vector<uint8_t> answer;
    // A return of 0 means transact read exactly two bytes, so both indexes below are in range.
    if (transact(session, probe, answer) != 0)
        return false;
    // The rate read back is not checked: a chip that missed the break may still run at a
    // raised rate from an earlier session, and the rate is set again next.
    return answer[0] == configWriteAnswer(probe.send[0]) && (answer[1] & 0xF1) == 0;
}

// Already at `baud` means nothing is sent. Otherwise the chip is moved first, then the port, then
// a read-back confirms the chip at the new rate.
bool Ds2480Driver::changeBaud(Session& session, Baud baud) {
    if (session.baud == baud)
        return true;
    SerialPort& port = session.port;
    std::vector<uint8_t> send;
    // A configuration command only counts as one in command mode, so a running pull-up is
    // terminated and data mode is left first. The flags are set before the write so that they
    // match what was sent.
    if (session.pullUpOn)
        send.push_back(TerminatePulse);
    if (session.mode == Mode::Data)
        send.push_back(CommandMode);
    // The Baud enumerator's value is the chip's rate code, so it goes straight into the
    // configuration write and into the expected read answer.
    const auto code = static_cast<uint8_t>(baud);
    send.push_back(configWrite(Parameter::BaudRate, code));
    session.pullUpOn = false;
    session.mode = Mode::Command;
    session.unsure = true; // until the chip is heard at the new rate
    if (!port.write(send))
        return false;
    bytesWritten_ += send.size();
    // The chip answers the change at the new rate, which the host cannot read cleanly yet:
    // give it time, switch, and drop whatever arrived.
    std::this_thread::sleep_for(5ms);
    if (!port.setSpeed(baudBitsPerSecond(baud)))
        return false;
    std::this_thread::sleep_for(5ms);
    port.discardInput();
    const uint8_t check = configRead(Parameter::BaudRate);
    if (!port.write({&check, 1}))
        return false;
    bytesWritten_ += 1;
    ++exchanges_;
    // A slow converter may deliver the answer to the change only now; skip it.
    const uint8_t expected = configReadAnswer(Parameter::BaudRate, code);
    // Up to three bytes are read because leftovers may come before the check's answer. A read
    // timeout or three mismatches fail with unsure still set, so the next transact discards input.
    for (int i = 0; i < 3; ++i) {
        uint8_t answer = 0;
        if (port.read({&answer, 1}, timeoutFor(1)) != 1)
            return false;
        bytesRead_ += 1;
        if (answer == expected) {
            session.baud = baud;
            session.unsure = false;
            return true;
        }
    }
    return false;
}

// Works on a session that is already ready: it is first marked not ready and its pull-up, speed
// and doubt flags are reset. A failed setup therefore leaves the session unusable until a later
// setup succeeds.
int16_t Ds2480Driver::setup(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    session->ready = false;
    session->pullUpArmed = false;
    session->pullUpOn = false;
    session->unsure = false;
    session->speed = LineSpeed::Standard;
    session->dataSpeed = Speed::Regular;
    // An empty callback allows overdrive; otherwise the callback is asked only here, and its
    // answer holds until the next setup.
    session->overdriveAllowed = !options_.overdriveAllowed || options_.overdriveAllowed();
    // Detection leaves the chip at 9600, and the session becomes ready only after the switch to
    // the standard rate.
    if (!detectAdapter(*session) || !changeBaud(*session, options_.standardBaud))
        return driver_code::SetupFailed;
    session->ready = true;
    return driver_code::SetupReady;
}

// After an earlier failure stale answers may be queued, so input is discarded once before the
// write. Any failed write or short read sets unsure again and returns AdapterFailure.
int16_t Ds2480Driver::transact(Session& session, const Exchange& exchange,
                               std::vector<uint8_t>& answer) {
    if (session.unsure) {
        session.port.discardInput();
        session.unsure = false;
    }
    if (!session.port.write(exchange.send)) {
        session.unsure = true;
        return driver_code::AdapterFailure;
    }
    bytesWritten_ += exchange.send.size();
    ++exchanges_;
    // The mode is taken from the exchange as soon as the bytes are written, whether or not its
    // answers arrive.
    session.mode = exchange.modeAfter;

    answer.resize(exchange.answerLength);
    const std::size_t got = session.port.read(answer, timeoutFor(exchange.answerLength));
    bytesRead_ += got;
    if (got != exchange.answerLength) {
        session.unsure = true;
        return driver_code::AdapterFailure;
    }
    return 0;
}

// The steps of one exchange: each step's bytes are appended as it is planned, with the state
// the chip will be in afterwards; once the answers are in, each step takes its share.
class Ds2480Driver::Batch {
  public:
    // Planning changes the session's mode, pull-up and data speed at once, so the session
    // describes the chip as it will stand after the whole exchange, before anything is sent.
    explicit Batch(Session& session) : session_(session) {}

    // A batch holding only a pull-up end or a data-speed change has bytes to send but no planned
    // step, so both are checked.
    bool empty() const { return planned_.empty() && exchange_.send.empty(); }
    const Exchange& exchange() const { return exchange_; }

    // Adds the step; false (with the step's result set) when the adapter cannot make it.
    bool plan(LineStep& step) {
        switch (step.kind) {
        case LineStep::Kind::Reset:
            endPullUp();
            // A reset at the line speed also sets data mode's speed, because the speed bits of a
            // communication command carry over to data mode.
            add(resetExchange(session_.mode, lineSpeed()), step, Decode::Reset);
            session_.dataSpeed = lineSpeed();
            return true;
        case LineStep::Kind::Byte:
            // A byte step is a run of one with no buffer; its value comes from step.value.
            return planBytes(step, nullptr, 1);
        case LineStep::Kind::Block:
            // E.g. a length of 0 or 1024, or a null buffer, gives BlockTooLong and nothing is
            // added.
            if (step.data == nullptr || step.length < 1 ||
                step.length > driver_code::MaxBlockLength) {
                step.result = driver_code::BlockTooLong;
                return false;
            }
            return planBytes(step, step.data, static_cast<std::size_t>(step.length));
        case LineStep::Kind::Level:
            return planLevel(step);
        case LineStep::Kind::Speed:
            // runSteps handles speed steps before planning, so one reaching plan gets
            // NotSupported.
            break;
        }
        step.result = driver_code::NotSupported;
        return false;
    }

    // Hands out the answers; returns 0 or the error code that every planned step now carries.
    int16_t decode(int16_t failed, const std::vector<uint8_t>& answer) {
        // A failed transact gives every step of the batch the same error code.
        if (failed < 0) {
            for (Planned& planned : planned_)
                planned.step->result = failed;
            return failed;
        }
        for (Planned& planned : planned_) {
            LineStep& step = *planned.step;
            const auto bytes =
                std::span<const uint8_t>(answer).subspan(planned.answerAt, planned.answerLength);
            switch (planned.decode) {
            case Decode::None:
                break;
            case Decode::Reset:
                step.result = resetResult(bytes[0]);
                if (step.result == driver_code::PacketError) {
                    // The answers are out of step from here on.
                    session_.unsure = true;
                    // Only steps after the failing reset are marked; results already decoded for
                    // earlier steps stay.
                    for (Planned& rest : planned_)
                        if (&rest > &planned)
                            rest.step->result = driver_code::PacketError;
                    return driver_code::PacketError;
                }
                break;
            case Decode::Bytes:
            case Decode::BytesPulledUp: {
                const bool pulledUp = planned.decode == Decode::BytesPulledUp;
                // With a pull-up the last eight answers are bit slots. E.g. a 5-byte block gets 4
                // streamed answers and 8 bit answers, 12 in all, and the bit answers rebuild byte
                // 5.
                const std::size_t streamed = bytes.size() - (pulledUp ? 8 : 0);
                uint8_t last = 0;
                // A byte step decodes into a local, so its result is the byte the line carried. A
                // block is overwritten in place and its result is its length.
                uint8_t* into = step.kind == LineStep::Kind::Block ? step.data : &last;
                std::copy_n(bytes.begin(), streamed, into);
                if (pulledUp)
                    into[streamed] = bitsToByte(bytes.subspan(streamed, 8));
                step.result = step.kind == LineStep::Kind::Block ? step.length
                                                                 : static_cast<int16_t>(into[0]);
                break;
            }
            }
        }
        return 0;
    }

  private:
    enum class Decode { None, Reset, Bytes, BytesPulledUp };
    struct Planned {
        LineStep* step;
        std::size_t answerAt;
        std::size_t answerLength;
        Decode decode;
    };

    // Maps the session's line speed onto the chip's speed field; Flexible is never chosen here.
    Speed lineSpeed() const {
        return session_.speed == LineSpeed::Overdrive ? Speed::Overdrive : Speed::Regular;
    }

    // The session's mode is updated at once so that the next part is built from the mode the chip
    // will then be in.
    void append(const Exchange& part) {
        exchange_.send.insert(exchange_.send.end(), part.send.begin(), part.send.end());
        exchange_.answerLength += part.answerLength;
        exchange_.modeAfter = part.modeAfter;
        session_.mode = part.modeAfter;
    }

    void add(const Exchange& part, LineStep& step, Decode decode) {
        // The start index is taken before this part's count is added; e.g. after a reset with 1
        // answer, a block's answers start at index 1.
        planned_.push_back({&step, exchange_.answerLength, part.answerLength, decode});
        append(part);
    }

    // A running pull-up ends before anything else reaches the line; its answer is dropped.
    void endPullUp() {
        if (!session_.pullUpOn)
            return;
        append(endPullUpExchange());
        session_.pullUpOn = false;
    }

    bool planBytes(LineStep& step, const uint8_t* data, std::size_t count) {
        endPullUp();
        // Data mode keeps the speed of the last communication command, so a speed change not
        // followed by a reset needs a data-speed command before streaming.
        if (session_.dataSpeed != lineSpeed()) {
            append(dataSpeedExchange(session_.mode, lineSpeed()));
            session_.dataSpeed = lineSpeed();
        }
        // The value is used only for a byte step, which has no buffer.
        const auto value = static_cast<uint8_t>(step.value & 0xFF);
        const std::span<const uint8_t> bytes(data != nullptr ? data : &value, count);
        // An armed pull-up follows the last byte: the bytes before it stream in data mode and
        // the last one goes out as single-bit slots, the eighth starting the pull-up.
        const bool pullUp = session_.pullUpArmed;
        // count is at least 1 for both byte and block steps, so count - 1 cannot wrap.
        const std::size_t streamed = pullUp ? count - 1 : count;
        Exchange part;
        // With nothing streamed the part stays empty but carries the current mode, so the bit
        // slots start from the right mode.
        part.modeAfter = session_.mode;
        if (streamed > 0)
            part = dataExchange(session_.mode, bytes.first(streamed));
        if (pullUp) {
            const Exchange last =
                byteWithPullUpExchange(part.modeAfter, bytes[count - 1], lineSpeed());
            part.send.insert(part.send.end(), last.send.begin(), last.send.end());
            part.answerLength += last.answerLength;
            part.modeAfter = last.modeAfter;
            // Arming lasts for one byte: it is cleared here and the pull-up is recorded as
            // running.
            session_.pullUpArmed = false;
            session_.pullUpOn = true;
        }
        add(part, step, pullUp ? Decode::BytesPulledUp : Decode::Bytes);
        return true;
    }

    // Level 0 disarms and ends any pull-up. Level 1 with primed 2 arms one for the next byte and
    // reports 1 only if one already runs, while primed 0 starts one now. Other values give
    // NotSupported with nothing added.
    bool planLevel(LineStep& step) {
        if (step.value == 0) {
            session_.pullUpArmed = false;
            endPullUp();
            step.result = 0;
            return true;
        }
        if (step.value != 1) {
            step.result = driver_code::NotSupported; // no programming voltage on these adapters
            return false;
        }
        if (step.primed == 2) {
            session_.pullUpArmed = true;
            step.result = session_.pullUpOn ? 1 : 0;
            return true;
        }
        if (step.primed != 0) {
            step.result = driver_code::NotSupported;
            return false;
        }
        if (!session_.pullUpOn) {
            // The pull-up start has no answer of its own; its pulse answer is read with the
            // endPullUp exchange that later terminates it.
            append(pullUpNowExchange(session_.mode));
            session_.pullUpOn = true;
        }
        step.result = 1;
        return true;
    }

    static int16_t resetResult(uint8_t answer) {
        const auto decoded = decodeResetAnswer(answer);
        // A byte without a reset answer's top bits means the answers are out of step with the
        // steps.
        if (!decoded)
            return driver_code::PacketError;
        switch (*decoded) {
        case ResetAnswer::Presence:
            return driver_code::ResetPresence;
        case ResetAnswer::AlarmingPresence:
            return driver_code::ResetAlarmingPresence;
        case ResetAnswer::NoPresence:
            return driver_code::ResetNoPresence;
        case ResetAnswer::Shorted:
            return driver_code::ResetShorted;
        }
        return driver_code::PacketError;
    }

    Session& session_;
    Exchange exchange_;
    std::vector<Planned> planned_;
};

// Only the standard and overdrive values are accepted. Standard always switches to the standard
// rate. Overdrive switches only when the session allows it; otherwise nothing is sent and the
// unchanged speed is the step's result.
int16_t Ds2480Driver::changeSpeed(Session& session, int16_t speed) {
    constexpr auto standard = static_cast<int16_t>(LineSpeed::Standard);
    constexpr auto overdrive = static_cast<int16_t>(LineSpeed::Overdrive);
    if (speed != standard && speed != overdrive)
        return driver_code::NotSupported;
    // Overdrive where the setting forbids it is refused: the speed stays as it was.
    const LineSpeed wanted =
        speed == overdrive && session.overdriveAllowed ? LineSpeed::Overdrive : LineSpeed::Standard;
    if (speed == standard || wanted == LineSpeed::Overdrive) {
        const Baud baud =
            wanted == LineSpeed::Overdrive ? options_.overdriveBaud : options_.standardBaud;
        if (!changeBaud(session, baud))
            return driver_code::AdapterFailure;
        session.speed = wanted;
    }
    return static_cast<int16_t>(session.speed);
}

// Steps are planned into one batch until a speed step or a refused step forces a flush. The first
// negative result ends the run, and later steps keep whatever result they already had.
int16_t Ds2480Driver::runSteps(int32_t handle, std::span<LineStep> steps) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;

    auto batch = std::make_unique<Batch>(*session);
    // Sends the batch, decodes it and starts a fresh batch; an empty batch sends nothing and
    // returns 0.
    const auto flush = [&]() -> int16_t {
        if (batch->empty())
            return 0;
        std::vector<uint8_t> answer;
        const int16_t failed = transact(*session, batch->exchange(), answer);
        const int16_t result = batch->decode(failed, answer);
        batch = std::make_unique<Batch>(*session);
        return result;
    };
    for (LineStep& step : steps) {
        if (step.kind == LineStep::Kind::Speed) {
            // A change of rate needs the answers so far: they come at the old rate.
            if (const int16_t failed = flush())
                return failed;
            step.result = changeSpeed(*session, step.value);
            if (step.result < 0)
                return step.result;
            continue;
        }
        if (!batch->plan(step)) {
            const int16_t refused = step.result;
            if (const int16_t failed = flush())
                return failed;
            step.result = refused;
            return refused;
        }
    }
    // The last batch, or nothing if the run ended with a speed step.
    return flush();
}

// The step is a copy whose result is read back, because runSteps returns only 0 or an error for
// the run as a whole.
int16_t Ds2480Driver::single(int32_t handle, LineStep step) {
    const int16_t failed = runSteps(handle, {&step, 1});
    return failed < 0 ? failed : step.result;
}

int16_t Ds2480Driver::touchReset(int32_t handle) {
    return single(handle, {LineStep::Kind::Reset});
}

int16_t Ds2480Driver::touchByte(int32_t handle, int16_t byte) {
    LineStep step{LineStep::Kind::Byte};
    step.value = byte;
    return single(handle, step);
}

int16_t Ds2480Driver::blockStream(int32_t handle, uint8_t* buffer, int16_t length) {
    LineStep step{LineStep::Kind::Block};
    step.data = buffer;
    step.length = length;
    return single(handle, step);
}

// Operation 0 sets the level through a step, and 1 reports whether a pull-up runs without touching
// the line; any other operation gives NotSupported.
int16_t Ds2480Driver::lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) {
    if (operation == 0) {
        LineStep step{LineStep::Kind::Level};
        step.value = level;
        step.primed = primed;
        return single(handle, step);
    }
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    if (operation == 1)
        return session->pullUpOn ? 1 : 0;
    return driver_code::NotSupported;
}

// Operation 0 changes the speed, 1 reports the current speed, and 2 reports the fastest speed this
// session allows.
int16_t Ds2480Driver::lineSpeed(int32_t handle, int16_t operation, int16_t speed) {
    if (operation == 0) {
        LineStep step{LineStep::Kind::Speed};
        step.value = speed;
        return single(handle, step);
    }
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    if (operation == 1)
        return static_cast<int16_t>(session->speed);
    if (operation == 2)
        return static_cast<int16_t>(session->overdriveAllowed ? LineSpeed::Overdrive
                                                              : LineSpeed::Standard);
    return driver_code::NotSupported;
}

// Closes the port but keeps the session, so later calls find the handle yet get NotInitialized. A
// running pull-up is ended through lineLevel, which leaves command mode, and a failed final write
// only skips the count.
void Ds2480Driver::close(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr || !session->port.isOpen())
        return;
    if (session->ready) {
        // Leave the line at its normal level and the chip in command mode.
        if (session->pullUpOn)
            lineLevel(handle, 0, 0, 0);
        if (session->mode == Mode::Data) {
            const uint8_t leave = CommandMode;
            if (session->port.write({&leave, 1}))
                bytesWritten_ += 1;
        }
    }
    session->ready = false;
    session->port.close();
}

// Closes first so the adapter is left in command mode, then frees the session.
void Ds2480Driver::endSession(int32_t handle) {
    if (find(handle) == nullptr)
        return;
    close(handle);
    sessions_.erase(handle);
}

} // namespace tkm
