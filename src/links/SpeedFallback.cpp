#include "links/SpeedFallback.h"

#include <algorithm>
#include <optional>

namespace tkm {

namespace {

constexpr uint8_t ReadRom = 0x33;
constexpr uint8_t OverdriveMatchRom = 0x69;

// Reset and READ ROM at the speed in force: the id, when one clean id answered.
std::optional<RomId> soleDevice(OneWireNetwork& network) {
    std::array<uint8_t, 9> frame{};
    frame.fill(0xFF);
    frame[0] = ReadRom;
    LineSequence sequence;
    const auto present = sequence.reset();
    const auto rom = sequence.block(frame.data(), int(frame.size()));
    network.run(sequence);
    if (!sequence.presence(present) || sequence.exchanged(rom, ReadBlockLabel) != 9 ||
        !romCrcValid(frame.data() + 1))
        return std::nullopt;
    RomId id{};
    std::copy(frame.begin() + 1, frame.end(), id.begin());
    return id;
}

// OVERDRIVE MATCH ROM goes out at standard speed and the id follows at overdrive; only a
// device that followed answers the overdrive reset after it.
bool switchToOverdrive(OneWireNetwork& network, RomId id) {
    uint8_t command = OverdriveMatchRom;
    LineSequence sequence;
    const auto present = sequence.reset();
    const auto match = sequence.block(&command, 1);
    const auto speed = sequence.speed(LineSpeed::Overdrive);
    const auto rom = sequence.block(id.data(), int(id.size()));
    const auto followed = sequence.reset();
    network.run(sequence);
    return sequence.presence(present) && sequence.exchanged(match, WriteBlockLabel) == 1 &&
           sequence.speedSet(speed) == LineSpeed::Overdrive &&
           sequence.exchanged(rom, WriteBlockLabel) == int(id.size()) &&
           sequence.presence(followed);
}

// Returns the session to standard speed whenever it leaves: the next reset is a standard one
// and brings every device on the line back. A failure here shows at the next operation.
class StandardAfterwards {
  public:
    explicit StandardAfterwards(OneWireNetwork& network) : network_(network) {}
    ~StandardAfterwards() { now(); }
    StandardAfterwards(const StandardAfterwards&) = delete;
    StandardAfterwards& operator=(const StandardAfterwards&) = delete;

    void now() noexcept {
        try {
            network_.setSpeed(LineSpeed::Standard);
        } catch (...) {
        }
    }

  private:
    OneWireNetwork& network_;
};

bool sameDeviceAtStandard(OneWireNetwork& network, const RomId& device) {
    try {
        const auto now = soleDevice(network);
        return now && sameRom(now->data(), device.data());
    } catch (const AppError&) {
        return false;
    }
}

} // namespace

void runAtBestSpeed(OneWireNetwork& network, const std::function<void()>& transfer) {
    if (network.fastestSpeed() != LineSpeed::Overdrive) {
        transfer();
        return;
    }
    StandardAfterwards standard(network);
    std::optional<RomId> device;
    try {
        device = soleDevice(network);
        if (device && !switchToOverdrive(network, *device))
            device.reset();
    } catch (const AppError&) {
        // Whatever kept the line from overdrive, the transfer meets it at standard speed and
        // reports it in its own words.
        device.reset();
    }
    if (!device) {
        standard.now();
        transfer();
        return;
    }
    try {
        transfer();
    } catch (const RangeError&) {
        throw;
    } catch (const AssertionFailure&) {
        throw;
    } catch (const AppError&) {
        standard.now();
        if (!sameDeviceAtStandard(network, *device))
            throw;
        transfer();
    }
}

} // namespace tkm
