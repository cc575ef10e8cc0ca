/*
 * Checks how an index into the reader-port list maps to a port, and how one poll of a reader
 * becomes a status text. Each poll case builds a fresh simulated reader, attaches keys, adds a
 * line fault or a forced driver result, opens a network on it and compares the text from
 * pollReader with the expected one. The expected bad-id texts are built from hexId plus a suffix,
 * so they follow the same id formatting as the code under test. Driver failures come back from
 * pollReader as the driver error's text, not as an exception.
 */
#include "links/KeyPolling.h"
#include "SimFixture.h"
#include "links/ReaderPorts.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tkm;
using tkm::test::SimReader;

namespace {

// Formats the id as exactly 16 uppercase hex digits, zero-padded, most significant byte first; the
// 17-byte buffer leaves room for the terminator that snprintf writes.
std::string hexId(uint64_t id) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(id));
    return text;
}

} // namespace

TEST(ReaderPorts, ListAndMapping) {
    const auto& list = readerPortList();
    ASSERT_EQ(list.size(), std::size_t(ReaderPortListSize));
    // Index 0 maps to no port, 1 to 16 map to USB ports 0 to 15 and 17 to 32 map to serial ports 0
    // to 15. For example, index 4 gives USB port 4 − 1 = 3 and index 17 gives serial port 17 − 17
    // = 0.
    const struct {
        int index;
        const char* text;
        std::optional<ReaderPort> port;
    } cases[] = {
        {0, "Выкл.", std::nullopt},
        {1, "USB0", ReaderPort{0, PortTypeUsb}},
        {4, "USB3", ReaderPort{3, PortTypeUsb}},
        {16, "USB15", ReaderPort{15, PortTypeUsb}},
        {17, "COM0", ReaderPort{0, PortTypeSerial}},
        {32, "COM15", ReaderPort{15, PortTypeSerial}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list[std::size_t(c.index)], c.text);
        EXPECT_EQ(readerPortAt(c.index), c.port) << c.index;
    }
    // Indices below 0 or past 32 are rejected rather than wrapped or clamped.
    for (int outside : {-1, 33, 100}) {
        EXPECT_FALSE(isReaderPortIndex(outside));
        EXPECT_EQ(readerPortAt(outside), std::nullopt);
    }
}

TEST(KeyPolling, StatusTexts) {
    const uint64_t ds1996 = sim::makeRomId(0x0C, 0x123456);
    const uint64_t key = sim::makeRomId(0x01, 0xA1B2C3D4E5F6);
    // Changes only the most significant byte, the one hexId prints first, so the family code and
    // serial stay intact and only the CRC check fails.
    const uint64_t badCrc = ds1996 ^ (uint64_t(0x5A) << 56);
    const struct {
        const char* name;
        std::vector<uint64_t> devices;
        bool shorted;
        std::string text;
    } cases[] = {
        {"nothing on the reader", {}, false, NoKeyText},
        {"a DS1996", {ds1996}, false, hexId(ds1996)},
        {"a plain key", {key}, false, hexId(key)},
        {"a bad CRC", {badCrc}, false, hexId(badCrc) + " плохой"},
        {"a shorted line", {key}, true, ShortedLineText},
    };
    // A new reader for each case keeps attached keys and the short flag from carrying over; the
    // shorted case has a key attached and still reports the shorted-line text.
    for (const auto& c : cases) {
        SimReader reader;
        for (uint64_t id : c.devices)
            reader.line.attach(std::make_shared<sim::PlainKey>(id));
        reader.line.setShorted(c.shorted);
        auto network = reader.open();
        EXPECT_EQ(pollReader(*network), c.text) << c.name;
    }
    // The id is written CRC byte first and family code last.
    EXPECT_TRUE(hexId(ds1996).ends_with("0000001234560C"));
    EXPECT_EQ(hexId(ds1996).size(), RomIdTextLength);
}

TEST(KeyPolling, TwoKeysAtOnceGiveAGarbledId) {
    SimReader reader;
    reader.line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x111111)));
    reader.line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x222222)));
    auto network = reader.open();
    const std::string text = pollReader(*network);
    EXPECT_TRUE(text.ends_with(" плохой")) << text;
    // The two ids are ANDed on the line, so the poll still yields 16 hex digits followed by the
    // bad-CRC suffix rather than an error text.
    EXPECT_EQ(text.size(), RomIdTextLength + std::string(" плохой").size());
}

TEST(KeyPolling, FrameFaultsAndDriverErrors) {
    const uint64_t key = sim::makeRomId(0x01, 0x0A0B0C);
    struct Case {
        const char* name;
        std::function<void(SimReader&)> fault;
        std::string text;
    };
    // In forceResult the middle argument picks which later call of that driver function gets the
    // result, 1 being the next one. For bytesSoFar offsets, 0 is the poll's command byte, 1 to 8
    // are the id bytes and 11 lands in a trailing slot. A block call that reports 5 bytes moved is
    // read as a shorted line.
    const Case cases[] = {
        {"short exchange",
         [](SimReader& r) { r.bus->forceResult(sim::DriverCall::BlockStream, 1, 5); },
         ShortedLineText},
        // The line flips a bit in a read slot after the id: the trailing slots must be 0xFF.
        {"trailing slot disturbed",
         [](SimReader& r) { r.line.flipBitAtByte(r.line.bytesSoFar() + 11, 3); },
         hexId(key) + " !!!"},
        {"command byte not echoed",
         [](SimReader& r) { r.line.flipBitAtByte(r.line.bytesSoFar(), 0); }, hexId(key) + " !!!"},
        {"driver failure",
         [](SimReader& r) { r.bus->forceResult(sim::DriverCall::TouchReset, 1, -200); },
         driverError(-200, "TMTouchReset").what()},
    };
    for (const auto& c : cases) {
        SimReader reader;
        reader.line.attach(std::make_shared<sim::PlainKey>(key));
        auto network = reader.open();
        // The fault is applied after open, so opening the session is unaffected and only the poll
        // meets it.
        c.fault(reader);
        EXPECT_EQ(pollReader(*network), c.text) << c.name;
    }
}

TEST(KeyPolling, ErrorTexts) {
    // Only the driver's shorted-network message is replaced by the shorted-line text; any other
    // message passes through unchanged.
    EXPECT_EQ(pollErrorText("1-Wire network is shorted."), ShortedLineText);
    EXPECT_EQ(pollErrorText("device not found"), "device not found");
}
