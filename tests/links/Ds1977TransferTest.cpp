#include "links/Ds1977Transfer.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tkm;
using namespace tkm::test;
using sim::DriverCall;

namespace {

const uint64_t Ds1977Id = sim::makeRomId(0x37, 0x0000005678ull);

// Line bytes of the read: reset, 33 and 8 slots, 69 00 00 and seven password bytes, the last
// password byte, then per page 64 data bytes and the two CRC bytes.
constexpr uint64_t readPage(int page) {
    return 20 + 66 * static_cast<uint64_t>(page);
}
// Line bytes of one write frame (CC 0F ... or CC AA ...), each after its reset. A write goes
// out with its read-back, so the attempts of a write are frames 0, 2 and 4, and a read-back
// repeated alone follows in the next frame.
constexpr uint64_t Frame = 72;
// Line bytes before a transfer at overdrive begins as it would at standard speed: READ ROM at
// standard speed, then OVERDRIVE MATCH ROM and the id.
constexpr uint64_t OverdriveLead = 9 + 9;

struct DS1977Reader : SimReader {
    std::vector<uint8_t> original = patternImage(32768, 0x21);
    std::shared_ptr<sim::Ds1977Device> device;
    std::unique_ptr<OneWireNetwork> network;
    AccessPassword password{};

    explicit DS1977Reader(bool overdrive = false) {
        bus->setOverdriveSupported(overdrive);
        original[sim::Ds1977Device::PasswordControlAddress] = 0x00; // checking off
        device = std::make_shared<sim::Ds1977Device>(Ds1977Id, original);
        line.attach(device);
        network = open();
    }

    std::vector<uint8_t> userMemory() const {
        return {device->memory().begin(), device->memory().begin() + DS1977ImageSize};
    }
    void read(std::vector<uint8_t>& image) {
        readDs1977(network.get(), image, password, sleeper());
    }
    void write(const std::vector<uint8_t>& image) {
        writeDs1977(network.get(), image, password, sleeper());
    }
};

struct Fault {
    const char* name;
    std::function<void(DS1977Reader&)> inject;
    const char* text;
};

const sim::Ds1977Device::Password ReadPassword{1, 2, 3, 4, 5, 6, 7, 8};
const sim::Ds1977Device::Password FullPassword{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

} // namespace

TEST(Ds1977Transfer, WriteThenReadGivesTheSameImage) {
    DS1977Reader r;
    const auto image = patternImage(DS1977ImageSize, 0x33);
    r.write(image);
    EXPECT_EQ(r.userMemory(), image);
    EXPECT_EQ(r.device->copies(), 511);
    // The password page is never touched.
    EXPECT_TRUE(std::equal(r.original.begin() + DS1977ImageSize, r.original.end(),
                           r.device->memory().begin() + DS1977ImageSize));

    std::vector<uint8_t> back;
    r.read(back);
    EXPECT_EQ(back, image);
}

TEST(Ds1977Transfer, PasswordsWhenTheDeviceChecksThem) {
    DS1977Reader r;
    r.device->setPasswords(ReadPassword, FullPassword);
    const auto image = patternImage(DS1977ImageSize, 0x44);

    std::vector<uint8_t> back;
    EXPECT_EQ(messageOf([&] { r.read(back); }), "Ошибка контрольной суммы CRC16");
    EXPECT_EQ(messageOf([&] { r.write(image); }), "DS1977 COPY_SCRATCHPAD FF\\AA");
    EXPECT_EQ(r.device->copies(), 0);

    r.password = ReadPassword; // reads, but may not write
    EXPECT_NO_THROW(r.read(back));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), r.original.begin()));
    EXPECT_EQ(messageOf([&] { r.write(image); }), "DS1977 COPY_SCRATCHPAD FF\\AA");

    r.password = FullPassword;
    r.write(image);
    r.read(back);
    EXPECT_EQ(back, image);
}

TEST(Ds1977Transfer, ReadFaults) {
    const Fault faults[] = {
        {"no device", [](auto& r) { r.line.detachAll(); }, "Нет таблетки"},
        {"shorted line", [](auto& r) { r.line.setShorted(true); }, "1-Wire network is shorted."},
        {"start frame short", [](auto& r) { r.bus->forceResult(DriverCall::BlockStream, 1, 18); },
         "Ошибка связи с таблеткой"},
        {"adapter without pull-up", [](auto& r) { r.bus->setStrongPullUpSupported(false); },
         "Адаптер не выдал StrongPullUp"},
        {"pull-up ends early",
         [](auto& r) { r.bus->setPullUpLimit(std::chrono::microseconds{1000}); },
         "Короткий StrongPullUp"},
        {"bit flipped on page 3", [](auto& r) { r.line.flipBitAtByte(readPage(3) + 10, 4); },
         "Ошибка контрольной суммы CRC16"},
        {"CRC byte flipped on the last page",
         [](auto& r) { r.line.flipBitAtByte(readPage(510) + 65, 0); },
         "Ошибка контрольной суммы CRC16"},
        {"pulled on page 7",
         [](auto& r) { r.line.atByte(readPage(7) + 3, [&r] { r.line.detachAll(); }); },
         "Ошибка контрольной суммы CRC16"},
        {"driver error", [](auto& r) { r.bus->forceResult(DriverCall::OneWireLevel, 4, -13); },
         "An unsolicited event occurred on the 1-Wire"},
    };
    for (const auto& f : faults) {
        DS1977Reader r;
        f.inject(r);
        std::vector<uint8_t> image;
        EXPECT_EQ(messageOf([&] { r.read(image); }), f.text) << f.name;
    }
}

TEST(Ds1977Transfer, ReadKeepsThePagesBeforeAFailure) {
    DS1977Reader r;
    r.line.flipBitAtByte(readPage(3) + 10, 4);
    std::vector<uint8_t> image;
    EXPECT_THROW(r.read(image), AppError);
    EXPECT_EQ(image.size(), DS1977ImageSize);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 3 * 64, r.original.begin()));
}

TEST(Ds1977Transfer, AdapterWithoutPullUpFailsBeforeAnyData) {
    DS1977Reader r;
    r.bus->setStrongPullUpSupported(false);
    std::vector<uint8_t> image;
    EXPECT_THROW(r.read(image), AppError);
    EXPECT_EQ(r.line.bytesSoFar(), readPage(0));
}

TEST(Ds1977Transfer, WriteFaults) {
    const auto flipInFrames = [](std::vector<uint64_t> frames, uint64_t offset, int bit) {
        return [=](DS1977Reader& r) {
            for (uint64_t frame : frames)
                r.line.flipBitAtByte(Frame * frame + offset, bit);
        };
    };
    const std::vector<uint64_t> writeAttempts{0, 2, 4};
    const Fault faults[] = {
        {"no device", [](auto& r) { r.line.detachAll(); }, "DS1977 WRITE_SCRATCHPAD нет таблетки"},
        {"write frame short",
         [](auto& r) {
             // Blocks 1, 3 and 5 are the writes; 2 and 4 their read-backs.
             for (int n : {1, 3, 5})
                 r.bus->forceResult(DriverCall::BlockStream, n, 71);
         },
         "DS1977 WRITE_SCRATCHPAD общая ошибка связи"},
        {"write CRC", flipInFrames(writeAttempts, 68, 3), "DS1977 WRITE_SCRATCHPAD ошибка CRC16"},
        {"command echo", flipInFrames(writeAttempts, 1, 0),
         "DS1977 WRITE_SCRATCHPAD ошибка протокола 0"},
        {"data echo", flipInFrames(writeAttempts, 40, 6),
         "DS1977 WRITE_SCRATCHPAD ошибка протокола 1"},
        {"filler", flipInFrames(writeAttempts, 71, 7),
         "DS1977 WRITE_SCRATCHPAD ошибка протокола 2"},
        {"read scratchpad CRC three times", flipInFrames({1, 2, 3}, 30, 1),
         "DS1977 READ_SCRATCHPAD ошибка CRC16"},
        {"read scratchpad short",
         [](auto& r) {
             for (int n = 2; n <= 4; ++n)
                 r.bus->forceResult(DriverCall::BlockStream, n, 1);
         },
         "DS1977 READ_SCRATCHPAD общая ошибка связи"},
        {"scratchpad keeps wrong data", [](auto& r) { r.device->setScratchpadDefect(true); },
         "DS1977 многократная ошибка записи"},
        {"adapter without pull-up", [](auto& r) { r.bus->setStrongPullUpSupported(false); },
         "DS1977 COPY_SCRATCHPAD FF\\AA"},
        {"pull-up ends early",
         [](auto& r) { r.bus->setPullUpLimit(std::chrono::microseconds{5000}); },
         "DS1977 COPY_SCRATCHPAD FF\\AA"},
        {"session error on every copy",
         [](auto& r) {
             // The first byte of each copy attempt is the last password byte.
             for (int n : {1, 2, 3})
                 r.bus->forceResult(DriverCall::TouchByte, n, -12);
         },
         "Failure to communicate with hardware adapter"},
    };
    const auto image = patternImage(DS1977ImageSize, 0x55);
    for (const auto& f : faults) {
        DS1977Reader r;
        f.inject(r);
        EXPECT_EQ(messageOf([&] { r.write(image); }), f.text) << f.name;
        EXPECT_EQ(r.device->copies(), 0) << f.name;
    }
}

TEST(Ds1977Transfer, WriteAttemptCounts) {
    const auto image = patternImage(DS1977ImageSize, 0x66);
    {
        DS1977Reader r;
        r.line.detachAll();
        EXPECT_THROW(r.write(image), AppError);
        // Three writes, each with its read-back.
        EXPECT_EQ(r.line.resets(), 6);
    }
    {
        DS1977Reader r;
        r.device->setScratchpadDefect(true);
        EXPECT_THROW(r.write(image), AppError);
        EXPECT_EQ(r.bus->calls(DriverCall::BlockStream), 6); // three writes, three read-backs
    }
    {
        DS1977Reader r;
        r.device->setPasswords(ReadPassword, FullPassword);
        EXPECT_THROW(r.write(image), AppError);
        // One write, one read-back, three copies.
        EXPECT_EQ(r.line.resets(), 5);
    }
}

TEST(Ds1977Transfer, WriteRecoversWithinItsBudgets) {
    const auto image = patternImage(DS1977ImageSize, 0x77);
    const Fault recoveries[] = {
        {"one read-back CRC failure", [](auto& r) { r.line.flipBitAtByte(Frame + 30, 1); }, ""},
        {"two read-back CRC failures",
         [](auto& r) {
             r.line.flipBitAtByte(Frame + 30, 1);
             r.line.flipBitAtByte(2 * Frame + 30, 1);
         },
         ""},
        {"two failed verifications",
         [](auto& r) {
             r.device->setScratchpadDefect(true);
             r.line.atByte(4 * Frame, [&r] { r.device->setScratchpadDefect(false); });
         },
         ""},
        {"two failed copies",
         [](auto& r) {
             for (int n : {1, 2})
                 r.bus->forceResult(DriverCall::TouchByte, n, -12);
         },
         ""},
    };
    for (const auto& f : recoveries) {
        DS1977Reader r;
        f.inject(r);
        EXPECT_NO_THROW(r.write(image)) << f.name;
        EXPECT_EQ(r.userMemory(), image) << f.name;
    }
}

TEST(Ds1977Transfer, ReadBackBudgetIsNotRenewedByARewrite) {
    // A read-back CRC failure, then a read-back that does not verify (two units of the
    // read-back budget), a rewrite, and one more CRC failure: the budget is spent.
    DS1977Reader r;
    r.device->setScratchpadDefect(true);
    r.line.flipBitAtByte(Frame + 30, 1);
    r.line.atByte(3 * Frame, [&r] { r.device->setScratchpadDefect(false); });
    r.line.flipBitAtByte(4 * Frame + 30, 1);
    EXPECT_EQ(messageOf([&] { r.write(patternImage(DS1977ImageSize)); }),
              "DS1977 READ_SCRATCHPAD ошибка CRC16");
}

TEST(Ds1977Transfer, Preconditions) {
    DS1977Reader r;
    std::vector<uint8_t> image;
    const auto expectAssertion = [](const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no assertion failure";
        } catch (const AssertionFailure& e) {
            EXPECT_STREQ(e.what(), "Assertion failure (DS1977Unit)");
        }
    };
    expectAssertion([&] { readDs1977(nullptr, image, r.password, r.sleeper()); });
    expectAssertion([&] { writeDs1977(nullptr, patternImage(DS1977ImageSize), r.password); });
    expectAssertion([&] { r.write(patternImage(32768)); });
    expectAssertion([&] { r.write(patternImage(8192)); });
    EXPECT_EQ(r.line.resets(), 0);
}

TEST(Ds1977Transfer, AccessPasswordSetting) {
    EXPECT_EQ(parseAccessPassword("0000000000000000"), AccessPassword{});
    EXPECT_EQ(parseAccessPassword("0123456789abcDEF"),
              (AccessPassword{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    for (const char* bad :
         {"", "012345678", "0123456789ABCDEF0", "0123456789ABCDEG", " 123456789ABCDEF"})
        EXPECT_FALSE(parseAccessPassword(bad).has_value()) << bad;
}

TEST(Ds1977Transfer, OverdriveWhereTheDeviceFollowsStandardSpeedWhereItDoesNot) {
    for (const bool follows : {true, false}) {
        DS1977Reader r(true);
        r.device->setOverdriveCapable(follows);
        const auto image = patternImage(DS1977ImageSize, 0x3C);
        r.write(image);
        EXPECT_EQ(r.userMemory(), image);
        std::vector<uint8_t> back;
        r.read(back);
        EXPECT_EQ(back, image);
        EXPECT_EQ(r.device->overdriveCommands(), 2);
        // Following, every page went at overdrive; not, only the id of each OVERDRIVE MATCH ROM.
        if (follows)
            EXPECT_GE(r.line.overdriveSlots(), 3 * DS1977ImageSize * 8);
        else
            EXPECT_EQ(r.line.overdriveSlots(), 2 * 64u);
        EXPECT_EQ(r.network->speed(), LineSpeed::Standard);
    }
}

TEST(Ds1977Transfer, FailureAtOverdriveRepeatsTheTransferAtStandardSpeed) {
    DS1977Reader r(true);
    r.line.setOverdriveUnreliable(true);
    const auto image = patternImage(DS1977ImageSize, 0x4B);
    r.write(image);
    EXPECT_EQ(r.userMemory(), image);
    std::vector<uint8_t> back;
    r.read(back);
    EXPECT_EQ(back, image);
}

TEST(Ds1977Transfer, DeviceLiftedAtOverdriveGivesTheSameErrors) {
    const struct {
        const char* name;
        bool write;
        uint64_t at; // line byte of the lift, counted from the transfer's own start
        const char* text;
    } lifts[] = {
        {"read, page 7", false, readPage(7) + 3, "Ошибка контрольной суммы CRC16"},
        {"write, page 0 read-back", true, Frame + 20, "DS1977 READ_SCRATCHPAD нет таблетки"},
        {"write, before the first page", true, 0, "DS1977 WRITE_SCRATCHPAD нет таблетки"},
    };
    for (const bool overdrive : {false, true}) {
        for (const auto& lift : lifts) {
            DS1977Reader r(overdrive);
            r.line.atByte((overdrive ? OverdriveLead : 0) + lift.at, [&r] { r.line.detachAll(); });
            std::vector<uint8_t> image = patternImage(DS1977ImageSize, 0x5A);
            EXPECT_EQ(messageOf([&] { lift.write ? r.write(image) : r.read(image); }), lift.text)
                << lift.name << (overdrive ? " at overdrive" : "");
        }
    }
}
