#pragma once
// The USB 1-Wire bridge's commands as pure values: every operation is a vendor control
// transfer (request type, request, value, index); data goes through bulk endpoints and the
// outcome comes back in status packets. The USB driver sends these; tests check them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tkm::ds2490 {

constexpr uint16_t VendorId = 0x04FA;
constexpr uint16_t ProductId = 0x2490;
constexpr int Interface = 0;
constexpr int AlternateSetting = 3;
constexpr uint8_t StatusEndpoint = 0x81;  // interrupt in
constexpr uint8_t DataOutEndpoint = 0x02; // bulk out: bytes for the 1-Wire
constexpr uint8_t DataInEndpoint = 0x83;  // bulk in: bytes from the 1-Wire
// The chip's data FIFOs hold 128 bytes; blocks go in pieces no larger.
constexpr std::size_t FifoSize = 128;

// Vendor request to the device (host to device, vendor type, device recipient).
constexpr uint8_t VendorOut = 0x40;

enum class Request : uint8_t { Control = 0x00, Communication = 0x01, Mode = 0x02 };

struct ControlTransfer {
    uint8_t requestType = VendorOut;
    Request request = Request::Control;
    uint16_t value = 0;
    uint16_t index = 0;
    bool operator==(const ControlTransfer&) const = default;
};

// Control commands.
namespace control {
constexpr uint16_t ResetDevice = 0x0000;
constexpr uint16_t StartExecution = 0x0001;
constexpr uint16_t ResumeExecution = 0x0002;
constexpr uint16_t HaltWhenIdle = 0x0003;
constexpr uint16_t HaltWhenDone = 0x0004;
constexpr uint16_t FlushCommands = 0x0007;
constexpr uint16_t FlushReceiveBuffer = 0x0008;
constexpr uint16_t FlushTransmitBuffer = 0x0009;
} // namespace control

// Mode commands.
namespace mode {
constexpr uint16_t PulseEnable = 0x0000;
constexpr uint16_t SpeedChangeEnable = 0x0001;
constexpr uint16_t Speed = 0x0002;
constexpr uint16_t StrongPullUpDuration = 0x0003;
constexpr uint16_t PullDownSlewRate = 0x0004;
constexpr uint16_t WriteOneLowTime = 0x0006;
constexpr uint16_t SampleOffset = 0x0007;
constexpr uint16_t EnableStrongPullUp = 0x02; // index of PulseEnable
} // namespace mode

// Communication commands and the flag bits embedded beside them.
namespace comm {
constexpr uint16_t Reset = 0x0042;
constexpr uint16_t BitIo = 0x0020;
constexpr uint16_t ByteIo = 0x0052;
constexpr uint16_t BlockIo = 0x0074;
constexpr uint16_t SetDuration = 0x0012;
constexpr uint16_t Pulse = 0x0030;

constexpr uint16_t Immediate = 0x0001;         // IM: run now
constexpr uint16_t DataBit = 0x0008;           // D: the bit a BitIo writes
constexpr uint16_t ResetFirst = 0x0100;        // RST
constexpr uint16_t NotLastInMacro = 0x0200;    // ICP
constexpr uint16_t AlwaysReport = 0x0400;      // NTF
constexpr uint16_t FlushOnError = 0x0800;      // F
constexpr uint16_t StrongPullUpAfter = 0x1000; // SPU
} // namespace comm

enum class Speed : uint16_t { Regular = 0, Flexible = 1, Overdrive = 2 };

ControlTransfer controlCommand(uint16_t command);
ControlTransfer modeCommand(uint16_t command, uint16_t parameter);
// Reset with presence detect; the outcome arrives as result codes in the status.
ControlTransfer resetCommand(Speed speed);
// One byte out and back (read with 0xFF); `strongPullUp` starts the pull-up after it.
ControlTransfer byteCommand(uint8_t byte, bool strongPullUp);
// `length` bytes already written to the data-out endpoint, exchanged on the line.
ControlTransfer blockCommand(uint16_t length, bool strongPullUp);
// A strong pull-up now, for the set duration.
ControlTransfer pullUpNowCommand();
// The mode commands that put the bridge's resets and slots at `speed`: overdrive needs the
// speed change enabled first.
std::vector<ControlTransfer> speedCommands(Speed speed);

// Pull-up durations are set in units of 16 ms; 0 holds the pull-up until it is ended.
constexpr uint16_t InfiniteDuration = 0;

// Status flags at offset 8 of a status packet.
namespace status {
constexpr uint8_t StrongPullUpActive = 0x01;
constexpr uint8_t ExternalPower = 0x08;
constexpr uint8_t Halted = 0x10;
constexpr uint8_t Idle = 0x20;
constexpr uint8_t Endpoint0Full = 0x80;
} // namespace status

// Result codes following the 16 status bytes.
namespace result {
constexpr uint8_t DeviceDetected = 0xA5; // a device was attached: not an error
constexpr uint8_t NoPresence = 0x01;
constexpr uint8_t Short = 0x02;
constexpr uint8_t AlarmingPresence = 0x04;
constexpr uint8_t ProgrammingVoltage = 0x08;
constexpr uint8_t CompareError = 0x10;
constexpr uint8_t CrcError = 0x20;
constexpr uint8_t ReadbackError = 0x40;
constexpr uint8_t EndOfSearch = 0x80;
} // namespace result

struct Status {
    uint8_t flags = 0;
    uint8_t commandsQueued = 0; // communication command FIFO
    uint8_t bytesToLine = 0;    // data-out FIFO
    uint8_t bytesFromLine = 0;  // data-in FIFO
    std::vector<uint8_t> results;

    bool idle() const { return (flags & status::Idle) != 0 && commandsQueued == 0; }
    bool strongPullUpActive() const { return (flags & status::StrongPullUpActive) != 0; }
};

// nullopt when the packet is shorter than the 16 status bytes.
std::optional<Status> decodeStatus(std::span<const uint8_t> packet);

enum class ResetOutcome { Presence, AlarmingPresence, NoPresence, Short };
ResetOutcome resetOutcome(std::span<const uint8_t> results);

} // namespace tkm::ds2490
