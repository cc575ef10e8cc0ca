#pragma once
// A 1-Wire slave as the simulated line drives it, one time slot at a time. The base class
// answers the ROM layer (READ ROM, SKIP ROM, MATCH ROM, SEARCH ROM, and OVERDRIVE SKIP ROM and
// OVERDRIVE MATCH ROM when the device can run at overdrive); a memory device adds its function
// commands by listening to and talking bytes.
//
// A device at overdrive hears only overdrive resets and slots, a device at standard speed only
// standard ones; a standard reset brings every device back to standard speed.

#include "links/OneWireDriver.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace tkm::sim {

using Micros = std::chrono::microseconds;

// The 8 ROM bytes in the order they leave the device: family code first, CRC-8 last.
using RomBytes = std::array<uint8_t, 8>;

// A 64-bit ROM id whose lowest byte is the family code and whose highest byte is the CRC-8
// of the other seven; written in hex it reads like the reader's key id text.
uint64_t makeRomId(uint8_t family, uint64_t serial48);
RomBytes romIdBytes(uint64_t romId);

class SimulatedDevice {
  public:
    explicit SimulatedDevice(uint64_t romId);
    virtual ~SimulatedDevice() = default;
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    uint64_t romId() const { return romId_; }
    RomBytes romBytes() const { return romIdBytes(romId_); }

    // Whether the device follows the overdrive ROM commands (memory devices do unless told
    // otherwise, as a probe that cannot keep overdrive timing would not let them).
    void setOverdriveCapable(bool capable) { overdriveCapable_ = capable; }
    bool inOverdrive() const { return overdrive_; }
    // OVERDRIVE SKIP ROM and OVERDRIVE MATCH ROM commands received, followed or not.
    int overdriveCommands() const { return overdriveCommands_; }

    // Line side, each at the speed of the master's timing. A reset pulse; the result is the
    // presence pulse.
    bool resetPulse(Micros now, LineSpeed speed);
    // The bit the device lets the line carry in this slot (false = it pulls the line low).
    bool drive(Micros now, LineSpeed speed);
    // The level the line carried in the slot (master AND every device); ends the slot.
    void sample(bool line, Micros now, LineSpeed speed);
    // The strong pull-up starts or ends at line time `now`.
    virtual void strongPullUp(bool on, Micros now);

  protected:
    // A function command after a successful ROM command.
    virtual void onCommand(uint8_t command, Micros now) = 0;
    // A byte the master wrote while the device listens.
    virtual void onByte(uint8_t byte, Micros now);
    // The next byte the device sends while it talks (0xFF once it has nothing more to say);
    // the mode does not change here.
    virtual uint8_t nextByte(Micros now);
    // A byte the device talked has left it completely.
    virtual void onByteSent(Micros /*now*/) {}
    // Every reset pulse: the function layer drops whatever command was under way.
    virtual void onResetPulse() {}
    // The start of every time slot, before the device drives it.
    virtual void beforeSlot(Micros /*now*/) {}

    // Modes set by the function layer.
    void listen();
    void talk();
    void idle();

  private:
    enum class Mode { Idle, RomCommand, MatchRom, SearchRom, Function, Listen, Talk };

    bool hears(LineSpeed speed) const { return (speed == LineSpeed::Overdrive) == overdrive_; }
    void byteComplete(uint8_t byte, Micros now);
    uint8_t talkByte(Micros now);
    void searchSlot(bool line);

    uint64_t romId_;
    Mode mode_ = Mode::Idle;
    uint8_t shift_ = 0;
    int bitIndex_ = 0;
    uint8_t outByte_ = 0xFF;
    bool outLoaded_ = false;
    int romIndex_ = 0;
    int searchPhase_ = 0;
    bool romTalk_ = false;
    bool overdriveCapable_ = true;
    bool overdrive_ = false;
    int overdriveCommands_ = 0;
};

} // namespace tkm::sim
