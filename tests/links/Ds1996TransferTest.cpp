#include "links/Ds1996Transfer.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tkm;
using namespace tkm::test;
using sim::DriverCall;

namespace {

const uint64_t Ds1996Id = sim::makeRomId(0x0C, 0x0000001234ull);
const uint64_t OtherDs1996Id = sim::makeRomId(0x0C, 0x0000987654ull);

// Line bytes of a read with blocks of 512: READ ROM (reset, 33 and 8 slots), F0 00 00, the
// first pass, READ ROM again, F0 00 00, the second pass.
constexpr uint64_t FirstPassStart = 9 + 3;
constexpr uint64_t SecondRomStart = FirstPassStart + 8192;
constexpr uint64_t SecondPassStart = SecondRomStart + 9 + 3;

// Line bytes of the write up to page 0's READ SCRATCHPAD: READ ROM, the probe (AA 00 00 and
// 33 slots), then per page READ ROM, 0F TA1 TA2 and 32 bytes, READ ROM, AA and 35 slots.
constexpr uint64_t Page0ReadScratchpad = 9 + 36 + 9 + 35 + 9;
constexpr uint64_t Page0CopyEnd = Page0ReadScratchpad + 36 + 9 + 4;

// Line bytes before a transfer at overdrive begins as it would at standard speed: READ ROM at
// standard speed (reset, 33 and 8 slots), then OVERDRIVE MATCH ROM and the id.
constexpr uint64_t OverdriveLead = 9 + 9;

struct DS1996Reader : SimReader {
    std::vector<uint8_t> original = patternImage(8192);
    std::shared_ptr<sim::Ds1996Device> device =
        std::make_shared<sim::Ds1996Device>(Ds1996Id, original);
    std::unique_ptr<OneWireNetwork> network;
    int pumps = 0;
    PumpMessages pump = [this] { ++pumps; };

    explicit DS1996Reader(bool overdrive = false) {
        bus->setOverdriveSupported(overdrive);
        line.attach(device);
        network = open();
    }

    void read(std::vector<uint8_t>& image, int blockSize = 512) {
        readDs1996(network.get(), blockSize, image, pump);
    }
    void write(const std::vector<uint8_t>& image) { writeDs1996(network.get(), image, pump); }
};

// The text of a write that failed before its first page was copied.
constexpr const char* FirstPageInterrupted = "Запись DS1996 прервана на странице 1 из 256: образ "
                                             "в таблетке теперь неполный, её нужно записать заново";

struct Fault {
    const char* name;
    std::function<void(DS1996Reader&)> inject;
    const char* text;
};

} // namespace

TEST(Ds1996Transfer, WriteThenReadGivesTheSameImage) {
    DS1996Reader r;
    const auto image = patternImage(8192, 0x5A);
    r.write(image);
    EXPECT_EQ(r.pumps, 256);
    EXPECT_EQ(r.device->memory(), image);

    r.pumps = 0;
    std::vector<uint8_t> back(3, 0x00);
    r.read(back);
    EXPECT_EQ(r.pumps, 32);
    EXPECT_EQ(back, image);
}

TEST(Ds1996Transfer, BlockSizeSetsTheNumberOfExchangesAndPumps) {
    for (int blockSize : {32, 512, 1}) {
        DS1996Reader r;
        std::vector<uint8_t> back;
        r.read(back, blockSize);
        EXPECT_EQ(r.pumps, 2 * 8192 / blockSize);
        // Two READ ROMs, two READ MEMORY frames and the blocks.
        EXPECT_EQ(r.bus->calls(DriverCall::BlockStream), 4 + 2 * 8192 / blockSize);
        EXPECT_EQ(back, r.original);
    }
}

TEST(Ds1996Transfer, ReadFaults) {
    const Fault faults[] = {
        {"no device", [](auto& r) { r.line.detachAll(); }, "Таблетка не дала серийный номер"},
        {"another family",
         [](auto& r) {
             r.line.detachAll();
             r.line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x42)));
         },
         "Таблетка не DS1996"},
        {"two devices answer",
         [](auto& r) { r.line.attach(std::make_shared<sim::Ds1996Device>(OtherDs1996Id)); },
         "Таблетка с плохим CRC"},
        {"shorted line", [](auto& r) { r.line.setShorted(true); }, "1-Wire network is shorted."},
        {"adapter error", [](auto& r) { r.bus->forceResult(DriverCall::TouchReset, 1, -12); },
         "Failure to communicate with hardware adapter"},
        {"READ MEMORY short", [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 2, 2); },
         "DS1996 не ответила на READ_MEMORY"},
        {"first block short", [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 3, 511); },
         "DS1996 не ответила на чтение"},
        {"second READ ROM short",
         [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 19, 8); },
         "Таблетка не дала серийный номер*"},
        {"pulled during the first pass",
         [](auto& r) { r.line.atByte(FirstPassStart + 100, [&r] { r.line.detachAll(); }); },
         "Таблетка не дала серийный номер*"},
        {"swapped between passes",
         [](auto& r) {
             r.line.atByte(SecondRomStart, [&r] {
                 r.line.detachAll();
                 r.line.attach(std::make_shared<sim::Ds1996Device>(OtherDs1996Id, r.original));
             });
         },
         "Таблетка заменена"},
        {"second id garbled", [](auto& r) { r.line.flipBitAtByte(SecondRomStart + 3, 2); },
         "Таблетка с плохим CRC*"},
        {"second READ MEMORY short",
         [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 20, 1); },
         "DS1996 не ответила на READ_MEMORY*"},
        {"second pass block short",
         [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 21, 100); },
         "DS1996 не ответила на чтение*"},
        {"bit flipped in the first pass",
         [](auto& r) { r.line.flipBitAtByte(FirstPassStart + 4000, 5); }, "DS1996 ошибка чтения"},
        {"bit flipped in the second pass",
         [](auto& r) { r.line.flipBitAtByte(SecondPassStart + 8191, 7); }, "DS1996 ошибка чтения"},
        {"pulled during the second pass",
         [](auto& r) { r.line.atByte(SecondPassStart + 600, [&r] { r.line.detachAll(); }); },
         "DS1996 ошибка чтения"},
    };
    for (const auto& f : faults) {
        DS1996Reader r;
        f.inject(r);
        std::vector<uint8_t> image;
        EXPECT_EQ(messageOf([&] { r.read(image); }), f.text) << f.name;
    }
}

TEST(Ds1996Transfer, WriteFaults) {
    const auto image = patternImage(8192, 0x77);
    const Fault faults[] = {
        {"no device", [](auto& r) { r.line.detachAll(); }, "Таблетка не дала серийный номер"},
        {"another family",
         [](auto& r) {
             r.line.detachAll();
             r.line.attach(std::make_shared<sim::Ds1977Device>(sim::makeRomId(0x37, 1)));
         },
         "Таблетка не DS1996"},
        {"probe short", [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 2, 35); },
         FirstPageInterrupted},
        {"short page in the scratchpad",
         [](auto& r) { r.line.flipBitAtByte(Page0ReadScratchpad + 3, 0); }, FirstPageInterrupted},
        {"device swapped",
         [](auto& r) {
             r.line.atByte(Page0ReadScratchpad, [&r] {
                 r.line.detachAll();
                 r.line.attach(std::make_shared<sim::Ds1996Device>(OtherDs1996Id));
             });
         },
         FirstPageInterrupted},
        {"session error", [](auto& r) { r.bus->forceResult(DriverCall::TouchReset, 3, -4); },
         "error reading or writing a packet"},
    };
    for (const auto& f : faults) {
        DS1996Reader r;
        f.inject(r);
        EXPECT_EQ(messageOf([&] { r.write(image); }), f.text) << f.name;
        // Page 0 was never copied.
        EXPECT_TRUE(
            std::equal(r.original.begin(), r.original.begin() + 32, r.device->memory().begin()))
            << f.name;
    }
}

TEST(Ds1996Transfer, PulledDeviceLeavesTheCopiedPagesAndEndsTheCopyWait) {
    DS1996Reader r;
    const auto image = patternImage(8192, 0x11);
    r.line.atByte(Page0CopyEnd, [&r] { r.line.detachAll(); });
    EXPECT_EQ(messageOf([&] { r.write(image); }), FirstPageInterrupted);
    // The first slot of the wait goes with the copy command, the rest one by one.
    EXPECT_EQ(r.bus->calls(DriverCall::TouchByte), DS1996CopyWaitLimit - 1);
    // The copy command was complete, so page 0 is written; page 1 is not.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32, r.device->memory().begin()));
    EXPECT_TRUE(
        std::equal(r.original.begin() + 32, r.original.end(), r.device->memory().begin() + 32));
}

TEST(Ds1996Transfer, AWriteStoppedPartWayNamesItsPage) {
    DS1996Reader r;
    const auto image = patternImage(8192, 0x22);
    // Each page takes eight block exchanges after the id read and the probe: this one is the
    // scratchpad write of the 101st page.
    r.bus->forceResult(DriverCall::BlockStream, 2 + 8 * 100 + 2, 1);
    try {
        r.write(image);
        FAIL() << "the write went through";
    } catch (const Ds1996WriteInterrupted& interrupted) {
        EXPECT_EQ(interrupted.page(), 101);
        EXPECT_STREQ(interrupted.what(), "Запись DS1996 прервана на странице 101 из 256: образ в "
                                         "таблетке теперь неполный, её нужно записать заново");
    }
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 100 * 32, r.device->memory().begin()));
    EXPECT_TRUE(std::equal(r.original.begin() + 100 * 32, r.original.end(),
                           r.device->memory().begin() + 100 * 32));
}

TEST(Ds1996Transfer, Preconditions) {
    DS1996Reader r;
    std::vector<uint8_t> image;
    const auto expectAssertion = [](const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no assertion failure";
        } catch (const AssertionFailure& e) {
            EXPECT_EQ(e.module(), "DS1996Unit");
            EXPECT_STREQ(e.what(), "Assertion failure (DS1996Unit)");
        }
    };
    expectAssertion([&] { readDs1996(nullptr, 512, image); });
    expectAssertion([&] { r.read(image, 500); });
    expectAssertion([&] { r.read(image, 0); });
    expectAssertion([&] { writeDs1996(nullptr, patternImage(8192)); });
    expectAssertion([&] { r.write(patternImage(8191)); });
    EXPECT_EQ(r.bus->calls(DriverCall::TouchReset), 0);

    // 2048 divides the memory but is no block length: it fails at the first block.
    EXPECT_THROW(r.read(image, 2048), RangeError);
    EXPECT_EQ(r.bus->calls(DriverCall::BlockStream), 2);
}

TEST(Ds1996Transfer, SendCommandFrames) {
    DS1996Reader r;
    EXPECT_THROW(sendCommand(*r.network, 0xF0, 0, nullptr, 65536), RangeError);
    r.line.detachAll();
    // Address -1 resets first and sends nothing when nobody answers.
    EXPECT_FALSE(sendCommand(*r.network, 0x33, 8, nullptr, -1));
    EXPECT_EQ(r.bus->calls(DriverCall::BlockStream), 0);
    // Address -2 sends the command alone, with no reset.
    uint8_t back[3]{};
    EXPECT_TRUE(sendCommand(*r.network, 0xAA, 3, back, -2));
    EXPECT_EQ(r.line.resets(), 1);
    EXPECT_EQ(r.line.bytesSoFar(), 4u);
}

TEST(Ds1996Transfer, RoundTripAtOverdrive) {
    DS1996Reader r(true);
    const auto image = patternImage(8192, 0x3C);
    r.write(image);
    EXPECT_EQ(r.device->memory(), image);
    std::vector<uint8_t> back;
    r.read(back);
    EXPECT_EQ(back, image);
    EXPECT_EQ(r.pumps, 256 + 32);
    // The page data, their read-backs and both passes went at overdrive.
    EXPECT_GE(r.line.overdriveSlots(), 4 * 8192 * 8u);
    EXPECT_EQ(r.device->overdriveCommands(), 2);
    // The session is back at standard speed; its next reset brings the device back too.
    EXPECT_EQ(r.network->speed(), LineSpeed::Standard);
    EXPECT_TRUE(r.network->reset());
    EXPECT_FALSE(r.device->inOverdrive());
}

TEST(Ds1996Transfer, DeviceThatIgnoresOverdriveIsServedAtStandardSpeed) {
    DS1996Reader r(true);
    r.device->setOverdriveCapable(false);
    const auto image = patternImage(8192, 0x44);
    r.write(image);
    std::vector<uint8_t> back;
    r.read(back);
    EXPECT_EQ(back, image);
    // Each transfer asked once; only the id after OVERDRIVE MATCH ROM went at overdrive.
    EXPECT_EQ(r.device->overdriveCommands(), 2);
    EXPECT_EQ(r.line.overdriveSlots(), 2 * 64u);
}

// A probe that loses the device's answers at overdrive: each transfer fails there, goes back
// to standard speed and runs again from the start, once.
TEST(Ds1996Transfer, FailureAtOverdriveRepeatsTheTransferAtStandardSpeedOnce) {
    DS1996Reader r(true);
    r.line.setOverdriveUnreliable(true);
    const auto image = patternImage(8192, 0x55);
    r.write(image);
    EXPECT_EQ(r.device->memory(), image);
    std::vector<uint8_t> back;
    r.read(back);
    EXPECT_EQ(back, image);
    EXPECT_EQ(r.device->overdriveCommands(), 2);

    // The attempt at overdrive ends at its READ ROM; the repeat begins after a READ ROM at
    // standard speed. A fault in the repeat is the transfer's error: there is no third try.
    DS1996Reader again(true);
    again.line.setOverdriveUnreliable(true);
    const uint64_t repeatStart = again.line.bytesSoFar() + OverdriveLead + 9 + 3 + 9;
    again.line.flipBitAtByte(repeatStart + SecondPassStart + 10, 1);
    EXPECT_EQ(messageOf([&] { again.read(back); }), "DS1996 ошибка чтения");
    EXPECT_EQ(again.device->overdriveCommands(), 1);
}

// A device lifted in the middle of a transfer at overdrive gives the error it gives at
// standard speed: there is nothing to fall back to.
TEST(Ds1996Transfer, DeviceLiftedAtOverdriveGivesTheSameErrors) {
    const struct {
        const char* name;
        bool write;
        uint64_t at; // line byte of the lift, counted from the transfer's own start
        const char* text;
    } lifts[] = {
        {"read, first pass", false, FirstPassStart + 100, "Таблетка не дала серийный номер*"},
        {"read, second pass", false, SecondPassStart + 600, "DS1996 ошибка чтения"},
        {"write, page 0 copied", true, Page0CopyEnd, FirstPageInterrupted},
        {"write, page 0 read-back", true, Page0ReadScratchpad + 10, FirstPageInterrupted},
    };
    for (const bool overdrive : {false, true}) {
        for (const auto& lift : lifts) {
            DS1996Reader r(overdrive);
            r.line.atByte((overdrive ? OverdriveLead : 0) + lift.at, [&r] { r.line.detachAll(); });
            std::vector<uint8_t> image = patternImage(8192, 0x66);
            EXPECT_EQ(messageOf([&] { lift.write ? r.write(image) : r.read(image); }), lift.text)
                << lift.name << (overdrive ? " at overdrive" : "");
            EXPECT_EQ(r.device->overdriveCommands(), overdrive ? 1 : 0) << lift.name;
        }
    }
}
