// The whole road to an iButton over a serial adapter: session, transfers and the serial
// driver, against the emulated adapter with simulated devices on a real pseudo-terminal.

#include "EmulatedPort.h"
#include "links/Ds1977Transfer.h"
#include "links/Ds1996Transfer.h"
#include "links/OneWireNetwork.h"
#include "links/drivers/HardwareDrivers.h"
#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/PlainKey.h"
#include "links/sim/SimulatedLine.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tkm;

namespace {

// Builds a deterministic test image. `i >> 9` adds one more for each 512-byte block, so a block
// stored in the wrong place reads back differently. For example, i = 0 gives `salt`, while i = 512
// gives 6656 mod 256 = 0, plus 1, plus `salt`. The salt keeps the images of different tests apart.
std::vector<uint8_t> pattern(std::size_t size, uint8_t salt) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 9) + salt);
    return bytes;
}

// Each test gets simulated 1-Wire devices on a simulated line behind the emulated adapter. The
// resolver hands out serial sessions whose settings come from the lambda below.
class SerialStack : public ::testing::Test {
  protected:
    sim::SimulatedLine line;
    test::EmulatedPort port{line};
    DriverResolver resolver;
    // Left empty, the speed lookup returns nullopt. A test assigns it before `open()` to pin the
    // speed.
    std::optional<std::string> speedSetting; // "Порты/Скорость"

    SerialStack() {
        resolver.add(
            PortTypeSerial,
            serialAdapterFactory([this](const std::string& key) -> std::optional<std::string> {
                // The speed key returns the fixture's setting, "Порты/COM0" maps to the emulated
                // port's path, and every other key is absent.
                if (key == ReaderSpeedSetting)
                    return speedSetting;
                return key == "Порты/COM0" ? std::optional(port.path()) : std::nullopt;
            }));
    }
    // Every access to the adapter and the line goes through `port.onLine`, including attaching and
    // detaching devices. Counters are therefore read the same way and copied out.
    emu::AdapterCounters counters() {
        emu::AdapterCounters now;
        port.onLine([&] { now = port.adapter().counters(); });
        return now;
    }
    std::unique_ptr<OneWireNetwork> open() {
        // Each call starts a new session on port 0. While an earlier session is still alive, a
        // second call throws (see HeldPortRaisesTheSessionsText).
        return std::make_unique<OneWireNetwork>(0, PortTypeSerial, 3, resolver);
    }
    template <typename Device> std::shared_ptr<Device> put(std::shared_ptr<Device> device) {
        // The same pointer is returned so the test can inspect the device's memory and counters
        // afterwards.
        port.onLine([&] { line.attach(device); });
        return device;
    }
};

TEST_F(SerialStack, KeyIdNoDeviceAndShortedLine) {
    const uint64_t keyId = sim::makeRomId(0x01, 0x0000123456);
    put(std::make_shared<sim::PlainKey>(keyId));
    auto network = open();

    // READ ROM and eleven read slots in one frame, the way the key polling asks.
    uint8_t frame[12];
    // Each 0xFF byte after the command acts as a read slot. The device's answer overwrites the
    // byte in place, so bytes 1 to 8 end up holding the ROM id.
    std::fill(std::begin(frame), std::end(frame), 0xFF);
    frame[0] = 0x33;
    ASSERT_TRUE(network->reset());
    // `readBlock` returns how many bytes went over the line, so 12 means the whole frame was
    // exchanged.
    ASSERT_EQ(network->readBlock(frame, 12), 12);
    const sim::RomBytes expected = sim::romIdBytes(keyId);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame + 1));
    EXPECT_TRUE(romCrcValid(frame + 1));

    port.onLine([&] { line.detachAll(); });
    // With nothing on the line, no presence pulse comes back and `reset` returns false instead of
    // throwing.
    EXPECT_FALSE(network->reset());

    port.onLine([&] { line.setShorted(true); });
    try {
        // A shorted line is not reported as false like an empty one: `reset` throws an `AppError`
        // with its own text.
        network->reset();
        FAIL() << "a shorted line must raise";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "1-Wire network is shorted.");
    }
}

TEST_F(SerialStack, HeldPortRaisesTheSessionsText) {
    // `first` stays alive for the whole test, so the port is still held when the second `open()`
    // runs.
    auto first = open();
    try {
        open();
        FAIL() << "the second session on one port must fail";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "port not available, it is being used by another application");
    }
}

TEST_F(SerialStack, DS1996WriteThenReadRoundTrip) {
    auto device = put(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996)));
    const std::vector<uint8_t> image = pattern(DS1996ImageSize, 0x5A);
    auto network = open();

    // A snapshot taken before the write, so the session's opening traffic is subtracted from what
    // the write is checked against.
    const auto before = counters();
    writeDs1996(network.get(), image);
    const auto written = counters();
    port.onLine([&] { EXPECT_EQ(device->memory(), image); });
    // At overdrive, and at most four answers from the adapter for each page written.
    EXPECT_GE(written.overdriveSlots - before.overdriveSlots, 2 * DS1996ImageSize * 8);
    EXPECT_LE(written.answers - before.answers, 4 * DS1996ImageSize / 32);

    std::vector<uint8_t> readBack;
    int pumps = 0;
    // The callback is counted while the read runs, and the test expects 32 calls for this
    // 512-argument read of the DS1996 image.
    readDs1996(network.get(), 512, readBack, [&] { ++pumps; });
    EXPECT_EQ(readBack, image);
    EXPECT_EQ(pumps, 32);
    EXPECT_GE(counters().overdriveSlots - written.overdriveSlots, 2 * DS1996ImageSize * 8);
    // Once the transfer is done, the session reports Standard speed again even though the data
    // went at overdrive.
    EXPECT_EQ(network->speed(), LineSpeed::Standard);
}

TEST_F(SerialStack, DS1977WriteThenReadRoundTrip) {
    auto device = put(std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 0x1977)));
    const std::vector<uint8_t> image = pattern(DS1977ImageSize, 0xA5);
    // The same password is used for both writing and reading back.
    const AccessPassword password{};
    auto network = open();

    // Real sleeps: the emulated adapter times each strong pull-up by the wall clock.
    writeDs1977(network.get(), image, password);
    port.onLine(
        [&] { EXPECT_TRUE(std::equal(image.begin(), image.end(), device->memory().begin())); });

    std::vector<uint8_t> readBack;
    readDs1977(network.get(), readBack, password);
    EXPECT_EQ(readBack, image);
    // Written and read back at overdrive: the page data three times over.
    EXPECT_GE(counters().overdriveSlots, 3 * DS1977ImageSize * 8);
}

TEST_F(SerialStack, DeviceThatIgnoresOverdriveIsServedAtStandardSpeed) {
    auto device = put(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996)));
    // The device will no longer answer an overdrive request. The transfers must notice this and
    // fall back to Standard speed.
    port.onLine([&] { device->setOverdriveCapable(false); });
    const std::vector<uint8_t> image = pattern(DS1996ImageSize, 0x3C);
    auto network = open();
    writeDs1996(network.get(), image);
    std::vector<uint8_t> readBack;
    readDs1996(network.get(), 512, readBack);
    EXPECT_EQ(readBack, image);
    // Asked once a transfer; only the id after OVERDRIVE MATCH ROM went at overdrive.
    port.onLine([&] { EXPECT_EQ(device->overdriveCommands(), 2); });
    // 2 × 64 means one 64-bit ROM id sent at overdrive in each of the two transfers, with no page
    // data at that speed.
    EXPECT_EQ(counters().overdriveSlots, 2 * 64u);
}

TEST_F(SerialStack, SettingStandardNeverSendsAnOverdriveCommand) {
    speedSetting = "standard";
    auto ds1996 = put(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996)));
    auto network = open();
    // The "standard" setting caps the session before any device is contacted.
    EXPECT_EQ(network->fastestSpeed(), LineSpeed::Standard);
    const std::vector<uint8_t> image = pattern(DS1996ImageSize, 0x77);
    writeDs1996(network.get(), image);
    std::vector<uint8_t> readBack;
    readDs1996(network.get(), 512, readBack);
    EXPECT_EQ(readBack, image);

    auto ds1977 = std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 0x1977));
    // The devices are swapped on the same open session, so the capped speed must also hold for the
    // second transfer type.
    port.onLine([&] {
        line.detachAll();
        line.attach(ds1977);
    });
    readDs1977(network.get(), readBack, AccessPassword{},
               [](std::chrono::microseconds d) { std::this_thread::sleep_for(d); });
    port.onLine([&] {
        EXPECT_EQ(ds1996->overdriveCommands(), 0);
        EXPECT_EQ(ds1977->overdriveCommands(), 0);
    });
    // The adapter counted not a single overdrive slot over the whole session.
    EXPECT_EQ(counters().overdriveSlots, 0u);
}

TEST_F(SerialStack, DeviceLiftedDuringAReadGivesTheTransfersError) {
    auto device = put(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996),
                                                          pattern(DS1996ImageSize, 1)));
    auto network = open();
    // Lifted a third of the way into the first pass, which runs at overdrive.
    port.onLine([&] { line.atByte(line.bytesSoFar() + 3000, [&] { line.detachAll(); }); });
    std::vector<uint8_t> image;
    try {
        readDs1996(network.get(), 512, image);
        FAIL() << "the read must fail";
    } catch (const AppError& error) {
        // The error that surfaces is the transfer's own message, not a line-level presence or
        // short error.
        EXPECT_STREQ(error.what(), "Таблетка не дала серийный номер*");
    }
    // The single overdrive command shows the read got as far as overdrive before the device was
    // lifted.
    port.onLine([&] { EXPECT_EQ(device->overdriveCommands(), 1); });
}

} // namespace
