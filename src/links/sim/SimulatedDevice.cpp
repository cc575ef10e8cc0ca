/*
 * Models a 1-Wire slave one time slot at a time. For every slot the line calls drive and then
 * sample; sample shifts the master's bits into bytes, and byteComplete routes each byte by the
 * current mode. A reset returns the device to RomCommand. The first byte then picks READ ROM, SKIP
 * ROM, MATCH ROM, SEARCH ROM or an overdrive variant, and a successful ROM command leaves the
 * device in Function mode, where the next byte goes to onCommand. From there subclasses steer the
 * mode with listen, talk and idle, and they supply the bytes to send through nextByte.
 */
#include "links/sim/SimulatedDevice.h"

#include "checksums/Checksums.h"

namespace tkm::sim {

namespace {

constexpr uint8_t ReadRom = 0x33;
constexpr uint8_t ReadRomLegacy = 0x0F;
constexpr uint8_t SkipRom = 0xCC;
constexpr uint8_t MatchRom = 0x55;
constexpr uint8_t SearchRom = 0xF0;
constexpr uint8_t OverdriveSkipRom = 0x3C;
constexpr uint8_t OverdriveMatchRom = 0x69;

} // namespace

// The family goes in bits 0..7 and the serial's low 48 bits in bits 8..55, so higher serial bits
// are dropped. The CRC covers only the first seven bytes, and its low 8 bits land in bits 56..63.
uint64_t makeRomId(uint8_t family, uint64_t serial48) {
    uint64_t id = family | ((serial48 & 0xFFFFFFFFFFFFull) << 8);
    RomBytes bytes = romIdBytes(id);
    const uint16_t crc = oneWireCrc(7, bytes.data(), 0, Crc8);
    return id | (static_cast<uint64_t>(crc & 0xFF) << 56);
}

// Little-endian: byte i holds bits 8i..8i+7, so byte 0 is the family and byte 7 the CRC.
RomBytes romIdBytes(uint64_t romId) {
    RomBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(romId >> (8 * i));
    return bytes;
}

SimulatedDevice::SimulatedDevice(uint64_t romId) : romId_(romId) {}

// A standard reset always brings the device back to standard speed. An overdrive reset reaches
// only a device already at overdrive; any other device gives no presence. Either way the ROM layer
// starts over, dropping any half-received byte or byte being talked, before onResetPulse lets the
// subclass drop its own state.
bool SimulatedDevice::resetPulse(Micros, LineSpeed speed) {
    if (speed == LineSpeed::Standard)
        overdrive_ = false;
    else if (!overdrive_)
        return false; // far too short for a device at standard speed to notice
    mode_ = Mode::RomCommand;
    romTalk_ = false;
    bitIndex_ = 0;
    shift_ = 0;
    outLoaded_ = false;
    onResetPulse();
    return true;
}

// Returns true (line released) when the device does not hear this speed or has nothing to send.
// beforeSlot runs for every heard slot, whatever the mode.
bool SimulatedDevice::drive(Micros now, LineSpeed speed) {
    if (!hears(speed))
        return true;
    beforeSlot(now);
    switch (mode_) {
    case Mode::Talk:
        // The byte to send is fetched only at its first slot and is then sent least significant
        // bit first; bitIndex_ is advanced by sample.
        if (!outLoaded_) {
            outByte_ = talkByte(now);
            outLoaded_ = true;
        }
        return ((outByte_ >> bitIndex_) & 1) != 0;
    case Mode::SearchRom: {
        // Each id bit takes three slots: phase 0 sends the bit, phase 1 its complement, and phase
        // 2 releases the line so the master's direction bit can be read.
        const bool bit = ((romId_ >> romIndex_) & 1) != 0;
        if (searchPhase_ == 0)
            return bit;
        if (searchPhase_ == 1)
            return !bit;
        return true;
    }
    default:
        return true;
    }
}

void SimulatedDevice::sample(bool line, Micros now, LineSpeed speed) {
    if (!hears(speed))
        return;
    // In Talk the device counts slots and ignores the level. Idle and SearchRom do not shift bits
    // in; every other mode does.
    switch (mode_) {
    case Mode::Idle:
        return;
    case Mode::SearchRom:
        searchSlot(line);
        return;
    case Mode::Talk:
        // When a talked byte has gone, a function-layer byte is reported through onByteSent. A
        // READ ROM byte is not reported; once talkByte has handed out the eighth, the device waits
        // in Function mode for a command.
        if (++bitIndex_ == 8) {
            bitIndex_ = 0;
            outLoaded_ = false;
            if (!romTalk_) {
                onByteSent(now);
            } else if (romIndex_ == 8) {
                // After READ ROM the device waits for a function command.
                romTalk_ = false;
                mode_ = Mode::Function;
            }
        }
        return;
    default:
        break;
    }
    // Bits arrive least significant first: each enters at bit 7 and moves down, so after eight
    // slots the first bit sits in bit 0. Sending 0x33 as 1,1,0,0,1,1,0,0 leaves shift_ at 0x33.
    shift_ = static_cast<uint8_t>((shift_ >> 1) | (line ? 0x80 : 0));
    if (++bitIndex_ == 8) {
        bitIndex_ = 0;
        const uint8_t byte = shift_;
        shift_ = 0;
        byteComplete(byte, now);
    }
}

// Phases 0 and 1 only advance. In phase 2 the line carries the master's chosen direction: a
// mismatch with this device's bit makes it Idle until the next reset, and a match moves on to the
// next bit. After all 64 bits the device is selected.
void SimulatedDevice::searchSlot(bool line) {
    if (searchPhase_ < 2) {
        ++searchPhase_;
        return;
    }
    const bool bit = ((romId_ >> romIndex_) & 1) != 0;
    searchPhase_ = 0;
    if (line != bit) {
        mode_ = Mode::Idle;
        return;
    }
    if (++romIndex_ == 64)
        mode_ = Mode::Function;
}

void SimulatedDevice::byteComplete(uint8_t byte, Micros now) {
    switch (mode_) {
    case Mode::RomCommand:
        if (byte == ReadRom || byte == ReadRomLegacy) {
            romIndex_ = 0;
            mode_ = Mode::Talk;
            romTalk_ = true;
        } else if (byte == SkipRom) {
            mode_ = Mode::Function;
        } else if (byte == MatchRom) {
            romIndex_ = 0;
            mode_ = Mode::MatchRom;
        } else if (byte == SearchRom) {
            romIndex_ = 0;
            searchPhase_ = 0;
            mode_ = Mode::SearchRom;
        } else if (byte == OverdriveSkipRom || byte == OverdriveMatchRom) {
            // Counted before the capability check, so refused commands are counted too.
            ++overdriveCommands_;
            if (!overdriveCapable_) {
                // An incapable device stays at standard speed and ignores the line until the next
                // reset, as for an unknown command.
                mode_ = Mode::Idle;
                return;
            }
            // From here on the device hears overdrive timing only; the id of an OVERDRIVE
            // MATCH ROM follows at overdrive.
            overdrive_ = true;
            romIndex_ = 0;
            mode_ = byte == OverdriveSkipRom ? Mode::Function : Mode::MatchRom;
        } else {
            mode_ = Mode::Idle;
        }
        return;
    case Mode::MatchRom:
        // Compared in the order the ROM bytes are sent: the first mismatch deselects the device,
        // and eight matches select it.
        if (byte != romBytes()[static_cast<std::size_t>(romIndex_)]) {
            mode_ = Mode::Idle;
        } else if (++romIndex_ == 8) {
            mode_ = Mode::Function;
        }
        return;
    case Mode::Function:
        // Listen is set before onCommand, so the handler can replace it by calling talk() or
        // idle().
        mode_ = Mode::Listen;
        onCommand(byte, now);
        return;
    case Mode::Listen:
        onByte(byte, now);
        return;
    default:
        return;
    }
}

void SimulatedDevice::strongPullUp(bool, Micros) {}

void SimulatedDevice::onByte(uint8_t, Micros) {}

uint8_t SimulatedDevice::nextByte(Micros) {
    return 0xFF;
}

uint8_t SimulatedDevice::talkByte(Micros now) {
    if (!romTalk_)
        return nextByte(now);
    // During READ ROM each call advances romIndex_, which sample checks against 8 to end the ROM
    // talk.
    return romBytes()[static_cast<std::size_t>(romIndex_++)];
}

void SimulatedDevice::listen() {
    // Clears the bit count and shift register so the next slot starts a fresh received byte.
    mode_ = Mode::Listen;
    bitIndex_ = 0;
    shift_ = 0;
}

void SimulatedDevice::talk() {
    mode_ = Mode::Talk;
    bitIndex_ = 0;
    // Clearing outLoaded_ makes drive fetch a new byte from talkByte at the next slot.
    outLoaded_ = false;
}

void SimulatedDevice::idle() {
    mode_ = Mode::Idle;
}

} // namespace tkm::sim
