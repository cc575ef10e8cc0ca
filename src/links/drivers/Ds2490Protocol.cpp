/*
 * Builds the bridge's vendor control transfers as plain values and decodes its status packets.
 * Communication commands carry the command and its flag bits in the value and their operand in the
 * index; mode and control commands use the same four-field shape. resetOutcome boils a run of
 * result codes down to one reset outcome.
 */
#include "links/drivers/Ds2490Protocol.h"

namespace tkm::ds2490 {

namespace {

// The fixed status bytes come before any result codes.
constexpr std::size_t StatusBytes = 16;

ControlTransfer communication(uint16_t value, uint16_t index) {
    // All communication commands share the request type and request number; only value and index
    // differ.
    return {VendorOut, Request::Communication, value, index};
}

} // namespace

ControlTransfer controlCommand(uint16_t command) {
    return {VendorOut, Request::Control, command, 0};
}

ControlTransfer modeCommand(uint16_t command, uint16_t parameter) {
    return {VendorOut, Request::Mode, command, parameter};
}

ControlTransfer resetCommand(Speed speed) {
    // Always report, so the presence outcome arrives even when all went well.
    return communication(comm::Reset | comm::Immediate | comm::FlushOnError | comm::AlwaysReport,
                         static_cast<uint16_t>(speed));
}

ControlTransfer byteCommand(uint8_t byte, bool strongPullUp) {
    // The byte to send goes in the index.
    return communication(static_cast<uint16_t>(comm::ByteIo | comm::Immediate |
                                               (strongPullUp ? comm::StrongPullUpAfter : 0)),
                         byte);
}

ControlTransfer blockCommand(uint16_t length, bool strongPullUp) {
    // The index gives how many queued bytes the bridge should put on the line.
    return communication(static_cast<uint16_t>(comm::BlockIo | comm::Immediate |
                                               (strongPullUp ? comm::StrongPullUpAfter : 0)),
                         length);
}

ControlTransfer pullUpNowCommand() {
    // Pulse type bit clear: the 5 V strong pull-up, not the programming voltage.
    return communication(comm::Pulse | comm::Immediate | comm::FlushOnError, 0);
}

// Overdrive gives two commands, enabling speed changes and then setting the speed; any other speed
// gives only the speed command.
std::vector<ControlTransfer> speedCommands(Speed speed) {
    std::vector<ControlTransfer> commands;
    if (speed == Speed::Overdrive)
        commands.push_back(modeCommand(mode::SpeedChangeEnable, 1));
    commands.push_back(modeCommand(mode::Speed, static_cast<uint16_t>(speed)));
    return commands;
}

std::optional<Status> decodeStatus(std::span<const uint8_t> packet) {
    // A packet of exactly 16 bytes decodes with no results.
    if (packet.size() < StatusBytes)
        return std::nullopt;
    Status decoded;
    decoded.flags = packet[8];
    decoded.commandsQueued = packet[11];
    decoded.bytesToLine = packet[12];
    decoded.bytesFromLine = packet[13];
    // Every byte past the status is taken as a result code, however many there are.
    decoded.results.assign(packet.begin() + StatusBytes, packet.end());
    return decoded;
}

// The device-attached code is skipped, and a short in any code returns at once. No presence wins
// over an alarming presence whatever their order, so both {0x04, 0x01} and {0x01, 0x04} give
// NoPresence. Codes with only other bits set, and an empty list, leave Presence.
ResetOutcome resetOutcome(std::span<const uint8_t> results) {
    ResetOutcome outcome = ResetOutcome::Presence;
    for (uint8_t code : results) {
        if (code == result::DeviceDetected)
            continue;
        if (code & result::Short)
            return ResetOutcome::Short;
        if (code & result::NoPresence)
            outcome = ResetOutcome::NoPresence;
        else if ((code & result::AlarmingPresence) && outcome == ResetOutcome::Presence)
            outcome = ResetOutcome::AlarmingPresence;
    }
    return outcome;
}

} // namespace tkm::ds2490
