#include "links/drivers/Ds2480Driver.h"

#include "links/drivers/DriverCodes.h"

#include <algorithm>
#include <thread>

namespace tkm {

using namespace ds2480;
using namespace std::chrono_literals;

namespace {

constexpr int16_t MaxPortNumber = 15;

} // namespace

std::string serialDevicePath(int16_t portNumber, const SettingLookup& setting) {
    const std::string name = "COM" + std::to_string(portNumber);
    if (setting) {
        if (auto configured = setting("Порты/" + name); configured && !configured->empty())
            return *configured;
    }
    return "/dev/ttyUSB" + std::to_string(portNumber);
}

Ds2480Driver::Ds2480Driver(std::function<std::string(int16_t)> devicePath, Ds2480Options options)
    : devicePath_(std::move(devicePath)), options_(options) {}

Ds2480Driver::~Ds2480Driver() {
    while (!sessions_.empty())
        endSession(sessions_.begin()->first);
}

Ds2480Driver::Session* Ds2480Driver::find(int32_t handle) {
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : it->second.get();
}

std::chrono::milliseconds Ds2480Driver::timeoutFor(std::size_t answerBytes) const {
    // Each byte needs about 1 ms on a 9600 baud line and 0.6 ms on the 1-Wire; allow triple.
    return options_.answerTimeout + std::chrono::milliseconds(3 * answerBytes);
}

int32_t Ds2480Driver::startSession(int16_t portNumber, int16_t portType, int32_t* options) {
    (void)options;
    if (portType != PortTypeSerial || portNumber < 0 || portNumber > MaxPortNumber)
        return driver_code::NoSuchNetwork;
    auto session = std::make_unique<Session>();
    session->portNumber = portNumber;
    switch (session->port.open(devicePath_(portNumber))) {
    case SerialPort::OpenResult::Opened:
        break;
    case SerialPort::OpenResult::Held:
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

bool Ds2480Driver::detectAdapter(Session& session) {
    SerialPort& port = session.port;
    if (!port.setSpeed(9600))
        return false;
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
    port.discardInput();
    session.mode = Mode::Command;

    // An infinite pull-up duration lets the host end each pull-up itself; reading the baud
    // rate back proves that a line driver answers.
    Exchange probe;
    probe.send = {configWrite(Parameter::StrongPullUpDuration, StrongPullUpInfinite),
                  configRead(Parameter::BaudRate)};
    probe.answerLength = 2;
    std::vector<uint8_t> answer;
    if (transact(session, probe, answer) != 0)
        return false;
    // The rate read back is not checked: a chip that missed the break may still run at a
    // raised rate from an earlier session, and the rate is set again next.
    return answer[0] == configWriteAnswer(probe.send[0]) && (answer[1] & 0xF1) == 0;
}

bool Ds2480Driver::raiseBaud(Session& session) {
    if (options_.baud == Baud::B9600)
        return true;
    SerialPort& port = session.port;
    const auto code = static_cast<uint8_t>(options_.baud);
    const uint8_t change = configWrite(Parameter::BaudRate, code);
    if (!port.write({&change, 1}))
        return false;
    bytesWritten_ += 1;
    // The chip answers the change at the new rate, which the host cannot read cleanly yet:
    // give it time, switch, and drop whatever arrived.
    std::this_thread::sleep_for(5ms);
    if (!port.setSpeed(baudBitsPerSecond(options_.baud)))
        return false;
    std::this_thread::sleep_for(5ms);
    port.discardInput();
    const uint8_t check = configRead(Parameter::BaudRate);
    if (!port.write({&check, 1}))
        return false;
    bytesWritten_ += 1;
    // A slow converter may deliver the answer to the change only now; skip it.
    const uint8_t expected = configReadAnswer(Parameter::BaudRate, code);
    for (int i = 0; i < 3; ++i) {
        uint8_t answer = 0;
        if (port.read({&answer, 1}, timeoutFor(1)) != 1)
            return false;
        bytesRead_ += 1;
        if (answer == expected)
            return true;
    }
    return false;
}

int16_t Ds2480Driver::setup(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    session->ready = false;
    session->pullUpArmed = false;
    session->pullUpOn = false;
    session->unsure = false;
    if (!detectAdapter(*session) || !raiseBaud(*session))
        return driver_code::SetupFailed;
    session->ready = true;
    return driver_code::SetupReady;
}

int16_t Ds2480Driver::transact(Session& session, const Exchange& exchange,
                               std::vector<uint8_t>& answer) {
    std::vector<uint8_t> send;
    std::size_t expected = exchange.answerLength;
    const bool endingPullUp = session.pullUpOn;
    if (endingPullUp) {
        send.push_back(TerminatePulse);
        ++expected;
        session.pullUpOn = false;
    }
    send.insert(send.end(), exchange.send.begin(), exchange.send.end());

    if (session.unsure) {
        session.port.discardInput();
        session.unsure = false;
    }
    if (!session.port.write(send)) {
        session.unsure = true;
        return driver_code::AdapterFailure;
    }
    bytesWritten_ += send.size();
    session.mode = exchange.modeAfter;

    answer.resize(expected);
    const std::size_t got = session.port.read(answer, timeoutFor(expected));
    bytesRead_ += got;
    if (got != expected) {
        session.unsure = true;
        return driver_code::AdapterFailure;
    }
    if (endingPullUp)
        answer.erase(answer.begin()); // the pulse's own answer
    return 0;
}

int16_t Ds2480Driver::touchReset(int32_t handle) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    std::vector<uint8_t> answer;
    if (const int16_t failed =
            transact(*session, resetExchange(session->mode, Speed::Regular), answer))
        return failed;
    const auto decoded = decodeResetAnswer(answer[0]);
    if (!decoded) {
        session->unsure = true;
        return driver_code::PacketError;
    }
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

int16_t Ds2480Driver::touchByte(int32_t handle, int16_t byte) {
    return touchByteAsBlock(*this, handle, byte);
}

int16_t Ds2480Driver::blockStream(int32_t handle, uint8_t* buffer, int16_t length) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    if (buffer == nullptr || length < 1 || length > driver_code::MaxBlockLength)
        return driver_code::BlockTooLong;
    const auto count = static_cast<std::size_t>(length);
    const std::span<uint8_t> bytes(buffer, count);

    // An armed pull-up follows the last byte: the bytes before it stream in data mode and
    // the last one goes out as single-bit slots, the eighth starting the pull-up.
    const std::size_t streamed = session->pullUpArmed ? count - 1 : count;
    Exchange exchange;
    Mode mode = session->mode;
    if (streamed > 0) {
        exchange = dataExchange(mode, bytes.first(streamed));
        mode = exchange.modeAfter;
    }
    if (session->pullUpArmed) {
        const Exchange last = byteWithPullUpExchange(mode, bytes[count - 1], Speed::Regular);
        exchange.send.insert(exchange.send.end(), last.send.begin(), last.send.end());
        exchange.answerLength += last.answerLength;
        exchange.modeAfter = last.modeAfter;
    }

    std::vector<uint8_t> answer;
    if (const int16_t failed = transact(*session, exchange, answer))
        return failed;
    std::copy_n(answer.begin(), streamed, bytes.begin());
    if (session->pullUpArmed) {
        bytes[count - 1] = bitsToByte(std::span<const uint8_t>(answer).subspan(streamed, 8));
        session->pullUpArmed = false;
        session->pullUpOn = true;
    }
    return length;
}

int16_t Ds2480Driver::lineLevel(int32_t handle, int16_t operation, int16_t level, int16_t primed) {
    Session* session = find(handle);
    if (session == nullptr)
        return driver_code::SessionNotValid;
    if (!session->ready)
        return driver_code::NotInitialized;
    if (operation == 1)
        return session->pullUpOn ? 1 : 0;
    if (operation != 0)
        return driver_code::NotSupported;

    if (level == 0) {
        session->pullUpArmed = false;
        if (session->pullUpOn) {
            std::vector<uint8_t> answer;
            Exchange none; // transact ends the running pull-up before it
            if (const int16_t failed = transact(*session, none, answer))
                return failed;
        }
        return 0;
    }
    if (level != 1)
        return driver_code::NotSupported; // no programming voltage on these adapters
    if (primed == 2) {
        session->pullUpArmed = true;
        return session->pullUpOn ? 1 : 0;
    }
    if (primed != 0)
        return driver_code::NotSupported;
    if (!session->pullUpOn) {
        std::vector<uint8_t> answer;
        if (const int16_t failed = transact(*session, pullUpNowExchange(session->mode), answer))
            return failed;
        session->pullUpOn = true;
    }
    return 1;
}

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

void Ds2480Driver::endSession(int32_t handle) {
    if (find(handle) == nullptr)
        return;
    close(handle);
    sessions_.erase(handle);
}

} // namespace tkm
