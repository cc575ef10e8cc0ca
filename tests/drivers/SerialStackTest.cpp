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

using namespace tkm;

namespace {

std::vector<uint8_t> pattern(std::size_t size, uint8_t salt) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 9) + salt);
    return bytes;
}

class SerialStack : public ::testing::Test {
  protected:
    sim::SimulatedLine line;
    test::EmulatedPort port{line};
    DriverResolver resolver;

    SerialStack() {
        resolver.add(
            PortTypeSerial,
            serialAdapterFactory([this](const std::string& key) -> std::optional<std::string> {
                return key == "Порты/COM0" ? std::optional(port.path()) : std::nullopt;
            }));
    }
    std::unique_ptr<OneWireNetwork> open() {
        return std::make_unique<OneWireNetwork>(0, PortTypeSerial, 3, resolver);
    }
    template <typename Device> std::shared_ptr<Device> put(std::shared_ptr<Device> device) {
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
    std::fill(std::begin(frame), std::end(frame), 0xFF);
    frame[0] = 0x33;
    ASSERT_TRUE(network->reset());
    ASSERT_EQ(network->readBlock(frame, 12), 12);
    const sim::RomBytes expected = sim::romIdBytes(keyId);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame + 1));
    EXPECT_TRUE(romCrcValid(frame + 1));

    port.onLine([&] { line.detachAll(); });
    EXPECT_FALSE(network->reset());

    port.onLine([&] { line.setShorted(true); });
    try {
        network->reset();
        FAIL() << "a shorted line must raise";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "1-Wire network is shorted.");
    }
}

TEST_F(SerialStack, HeldPortRaisesTheSessionsText) {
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

    writeDs1996(network.get(), image);
    port.onLine([&] { EXPECT_EQ(device->memory(), image); });

    std::vector<uint8_t> readBack;
    int pumps = 0;
    readDs1996(network.get(), 512, readBack, [&] { ++pumps; });
    EXPECT_EQ(readBack, image);
    EXPECT_EQ(pumps, 32);
}

TEST_F(SerialStack, DS1977WriteThenReadRoundTrip) {
    auto device = put(std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 0x1977)));
    const std::vector<uint8_t> image = pattern(DS1977ImageSize, 0xA5);
    const AccessPassword password{};
    auto network = open();

    // Real sleeps: the emulated adapter times each strong pull-up by the wall clock.
    writeDs1977(network.get(), image, password);
    port.onLine(
        [&] { EXPECT_TRUE(std::equal(image.begin(), image.end(), device->memory().begin())); });

    std::vector<uint8_t> readBack;
    readDs1977(network.get(), readBack, password);
    EXPECT_EQ(readBack, image);
}

TEST_F(SerialStack, DeviceLiftedDuringAReadGivesTheTransfersError) {
    auto device = put(std::make_shared<sim::Ds1996Device>(sim::makeRomId(0x0C, 0x1996),
                                                          pattern(DS1996ImageSize, 1)));
    auto network = open();
    // Lifted a third of the way into the first pass.
    port.onLine([&] { line.atByte(line.bytesSoFar() + 3000, [&] { line.detachAll(); }); });
    std::vector<uint8_t> image;
    try {
        readDs1996(network.get(), 512, image);
        FAIL() << "the read must fail";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "Таблетка не дала серийный номер*");
    }
}

} // namespace
