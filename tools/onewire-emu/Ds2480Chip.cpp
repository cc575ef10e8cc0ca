#include "Ds2480Chip.h"

namespace tkm::emu {

using namespace ds2480;

namespace {

// Power-up value codes: slew 15 V/us, programming pulse 512 us, pull-up 524 ms, write-1 low
// time 8 us, sample offset 3 us, load sensor 1.8 mA, 9600 baud.
constexpr std::array<uint8_t, 8> DefaultParameters{0, 0, 4, 4, 0, 0, 0, 0};

std::optional<std::chrono::microseconds> pulseLength(Parameter parameter, uint8_t code) {
    using std::chrono::microseconds;
    if (parameter == Parameter::StrongPullUpDuration) {
        static constexpr std::array<long, 8> Lengths{16400,  65500,   131000,  262000,
                                                     524000, 1048000, 1048000, -1};
        if (Lengths[code] < 0)
            return std::nullopt;
        return microseconds(Lengths[code]);
    }
    if (code == 7)
        return std::nullopt;
    return microseconds(32L << code); // programming pulse: 32 us doubling per code
}

} // namespace

Ds2480Chip::Ds2480Chip(PacedLine& line) : line_(line) {
    masterReset();
}

void Ds2480Chip::masterReset() {
    if (pulse_ && pulse_->strongPullUp)
        line_.setStrongPullUp(false);
    pulse_.reset();
    awaitingTimingByte_ = true;
    mode_ = Mode::Command;
    escapePending_ = false;
    searchAccelerator_ = false;
    armedAfterEveryByte_ = false;
    speed_ = Speed::Regular;
    parameters_ = DefaultParameters;
}

void Ds2480Chip::lineAt(Speed speed) {
    line_.setSpeed(speed == Speed::Overdrive ? LineSpeed::Overdrive : LineSpeed::Standard);
}

std::chrono::nanoseconds Ds2480Chip::serialByteTime() const {
    // A start bit, eight data bits and a stop bit.
    return std::chrono::nanoseconds(10'000'000'000LL / baudBitsPerSecond(baud()));
}

Baud Ds2480Chip::baud() const {
    return static_cast<Baud>(parameters_[static_cast<std::size_t>(Parameter::BaudRate)] & 0x03);
}

std::optional<Ds2480Chip::Clock::time_point> Ds2480Chip::pulseDeadline() const {
    if (!pulse_)
        return std::nullopt;
    return pulse_->deadline;
}

void Ds2480Chip::expirePulse(std::vector<uint8_t>& out) {
    if (!pulse_ || !pulse_->deadline)
        return;
    line_.catchUp(*pulse_->deadline);
    endPulse(out);
}

void Ds2480Chip::receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
    for (uint8_t byte : bytes) {
        // A byte that finds the chip's buffer still full is lost.
        if (!line_.takeByte(serialByteTime()))
            continue;
        const std::size_t before = out.size();
        take(byte, out);
        line_.answered(out.size() - before, serialByteTime());
    }
}

void Ds2480Chip::take(uint8_t byte, std::vector<uint8_t>& out) {
    if (awaitingTimingByte_) {
        awaitingTimingByte_ = false;
        return;
    }
    if (pulse_) {
        // A limited pulse may already be over; an unlimited one ends only on request, and
        // the request itself gets no answer.
        if (pulse_->deadline && line_.cursor() >= *pulse_->deadline) {
            expirePulse(out);
        } else if (byte == TerminatePulse) {
            endPulse(out);
            return;
        } else {
            endPulse(out);
        }
    }
    if (mode_ == Mode::Data)
        data(byte, out);
    else
        command(byte, out);
}

void Ds2480Chip::data(uint8_t byte, std::vector<uint8_t>& out) {
    if (escapePending_) {
        escapePending_ = false;
        if (byte != CommandMode) {
            mode_ = Mode::Command;
            command(byte, out);
            return;
        }
    } else if (byte == CommandMode) {
        escapePending_ = true;
        return;
    }
    lineAt(speed_);
    if (searchAccelerator_) {
        out.push_back(searchByte(byte));
        return;
    }
    out.push_back(line_.touchByte(byte));
    if (armedAfterEveryByte_)
        startPulse(pulseCommand(true) & 0xFC, true, Parameter::StrongPullUpDuration);
}

void Ds2480Chip::command(uint8_t byte, std::vector<uint8_t>& out) {
    if (byte == DataMode) {
        mode_ = Mode::Data;
        return;
    }
    if (byte == CommandMode)
        return; // already there
    if (isConfigurationCommand(byte)) {
        configuration(byte, out);
        return;
    }
    switch (functionOf(byte)) {
    case Function::SingleBit:
        singleBit(byte, out);
        break;
    case Function::SearchAccelerator:
        searchAccelerator_ = valueBitOf(byte);
        speed_ = speedOf(byte);
        break;
    case Function::Reset: {
        speed_ = speedOf(byte);
        lineAt(speed_);
        const sim::LineReset reset = line_.reset();
        const ResetAnswer answer = reset == sim::LineReset::Presence     ? ResetAnswer::Presence
                                   : reset == sim::LineReset::NoPresence ? ResetAnswer::NoPresence
                                                                         : ResetAnswer::Shorted;
        out.push_back(encodeResetAnswer(answer));
        break;
    }
    case Function::Pulse:
        armedAfterEveryByte_ = pullUpFlagOf(byte);
        // Value bit set asks for the 12 V programming pulse, which this adapter lacks: the
        // pulse runs its time with the line left alone.
        startPulse(static_cast<uint8_t>(byte & 0xFC), !valueBitOf(byte),
                   valueBitOf(byte) ? Parameter::ProgrammingPulseDuration
                                    : Parameter::StrongPullUpDuration);
        break;
    }
}

void Ds2480Chip::configuration(uint8_t byte, std::vector<uint8_t>& out) {
    const auto parameter = configParameterOf(byte);
    if (static_cast<uint8_t>(parameter) == 0) {
        // A read: the parameter code sits where a write carries its value.
        const auto read = static_cast<std::size_t>(configValueOf(byte));
        out.push_back(configReadAnswer(static_cast<Parameter>(read), parameters_[read]));
        return;
    }
    parameters_[static_cast<std::size_t>(parameter)] = configValueOf(byte);
    out.push_back(configWriteAnswer(byte));
}

void Ds2480Chip::singleBit(uint8_t byte, std::vector<uint8_t>& out) {
    speed_ = speedOf(byte);
    lineAt(speed_);
    const bool read = line_.touchBit(valueBitOf(byte));
    out.push_back(encodeBitAnswer(byte, read));
    if (pullUpFlagOf(byte))
        startPulse(pulseCommand(false) & 0xFC, true, Parameter::StrongPullUpDuration);
}

void Ds2480Chip::startPulse(uint8_t answer, bool strongPullUp, Parameter duration) {
    Pulse pulse{answer, std::nullopt, strongPullUp};
    const auto length =
        pulseLength(duration, parameters_[static_cast<std::size_t>(duration)] & 0x07);
    if (length)
        pulse.deadline = line_.cursor() + *length;
    if (strongPullUp)
        line_.setStrongPullUp(true);
    pulse_ = pulse;
}

void Ds2480Chip::endPulse(std::vector<uint8_t>& out) {
    if (!pulse_)
        return;
    if (pulse_->strongPullUp)
        line_.setStrongPullUp(false);
    out.push_back(pulse_->answer);
    pulse_.reset();
}

uint8_t Ds2480Chip::searchByte(uint8_t directions) {
    // Four ROM bit positions per byte, two bits each: the host gives the direction to take
    // on a discrepancy in the upper bit of each pair; the answer carries the discrepancy flag
    // in the lower bit and the direction taken in the upper one.
    uint8_t answer = 0;
    for (int position = 0; position < 4; ++position) {
        const bool preferred = ((directions >> (2 * position + 1)) & 1) != 0;
        const bool bit = line_.touchBit(true);
        const bool complement = line_.touchBit(true);
        bool taken = bit;
        bool discrepancy = false;
        if (bit == complement) {
            discrepancy = true;
            taken = bit ? true : preferred;
        }
        line_.touchBit(taken);
        answer = static_cast<uint8_t>(answer | (discrepancy ? 1u : 0u) << (2 * position) |
                                      (taken ? 1u : 0u) << (2 * position + 1));
    }
    return answer;
}

} // namespace tkm::emu
