#pragma once
// A 1-Wire slave as the simulated line drives it, one time slot at a time. The base class
// answers the ROM layer (READ ROM, SKIP ROM, MATCH ROM, SEARCH ROM); a memory device adds
// its function commands by listening to and talking bytes.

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

    // Line side. A reset pulse; the result is the presence pulse.
    bool resetPulse(Micros now);
    // The bit the device lets the line carry in this slot (false = it pulls the line low).
    bool drive(Micros now);
    // The level the line carried in the slot (master AND every device); ends the slot.
    void sample(bool line, Micros now);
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
};

} // namespace tkm::sim
