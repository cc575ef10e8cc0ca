/*
 * Exercises OneWireNetwork against a simulated driver bus. It covers driver result codes turned
 * into error texts, opening and releasing a session, choosing a backend by port type, line
 * operations, speed switching, batched runs of steps and block-length limits. Most tests force a
 * result for a later call of one driver function with forceResult, then read the raised AppError
 * message through messageOf. Session opens a network on a reader holding one plain key, so each
 * case starts with a fresh session and no leftover forced results. The last test checks whether
 * real time spent under a pull-up counts as bus time.
 */
#include "links/OneWireNetwork.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace tkm;
using namespace tkm::test;
using sim::DriverCall;

namespace {

struct Session : SimReader {
    std::unique_ptr<OneWireNetwork> network;
    Session() {
        // The key is attached before opening, so every test using Session has a known id on the
        // line to read back.
        line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0xABCDEF)));
        network = open();
    }
};

} // namespace

TEST(DriverError, TextsForKnownAndUnknownCodes) {
    // Codes −1 to −13, −200 and −201 get fixed texts whatever the label, as the composite label on
    // −7 shows. The other codes tried here are written as "TMEX <label> UNKNOWN ERROR # <code>",
    // the only form in which the label appears.
    const struct {
        int16_t code;
        const char* label;
        const char* text;
    } cases[] = {
        {-1, "x",
         "Specified 1-Wire network has not been initialized with a call to the TMSetup "
         "function"},
        {-2, "x", "Specified 1-Wire network nonexistent"},
        {-3, "x", "Function not supported"},
        {-4, "x", "error reading or writing a packet"},
        {-5, "x", "packet larger than provided buffer"},
        {-6, "x", "not enough room for packet on device"},
        {-7, "ReadBlock\\TMBlockStream", "device not found"},
        {-8, "x", "block transfer too long"},
        {-9, "x", "wrong type of device for this function"},
        {-10, "x", "the page being read is redirected"},
        {-11, "x", "the device is written in a way that can not be changed"},
        {-12, "x", "Failure to communicate with hardware adapter"},
        {-13, "x", "An unsolicited event occurred on the 1-Wire"},
        {-200, "x", "session not valid"},
        {-201, "x", "Hardware_Specific driver not found and is required"},
        {-14, "TMSetup", "TMEX TMSetup UNKNOWN ERROR # -14"},
        {4, "TMTouchReset", "TMEX TMTouchReset UNKNOWN ERROR # 4"},
        {-32768, "CheckLevel", "TMEX CheckLevel UNKNOWN ERROR # -32768"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(driverError(c.code, c.label).what()), c.text) << c.code;
}

TEST(RomId, CrcAndComparison) {
    // romIdBytes puts the least significant byte first, so byte 0 is the family code 0x0C and byte
    // 7 is the top byte.
    const auto id = sim::romIdBytes(0x3D0000001234560Cull);
    EXPECT_EQ(id[0], 0x0C);
    EXPECT_EQ(id[7], 0x3D);
    const auto made = sim::romIdBytes(sim::makeRomId(0x0C, 0x123456));
    EXPECT_TRUE(romCrcValid(made.data()));
    auto bad = made;
    // Toggling one bit of a serial byte is enough for romCrcValid to reject the id, and sameRom
    // notices the single-byte difference.
    bad[3] ^= 0x10;
    EXPECT_FALSE(romCrcValid(bad.data()));
    EXPECT_TRUE(sameRom(made.data(), made.data()));
    EXPECT_FALSE(sameRom(made.data(), bad.data()));
}

TEST(OneWireNetwork, StartFailuresAndRelease) {
    // Failures before the driver grants a session leave nothing to release: a busy port, a
    // StartSession error, or a result such as −40000 that does not fit in 16 bits. Setup failures
    // come after a session exists, so Close and EndSession must each run exactly once. Setup
    // results 0, 3 and 4 have their own texts, and any other, such as 7, gets the unknown-error
    // text labelled TMSetup.
    const struct {
        const char* name;
        std::function<void(sim::SimulatedBus&)> fault;
        const char* text;
        bool opened; // the driver granted a session that must be released again
    } cases[] = {
        {"port busy", [](auto& b) { b.setPortBusy(true); },
         "port not available, it is being used by another application", false},
        {"start error", [](auto& b) { b.forceResult(DriverCall::StartSession, 1, -12); },
         "Failure to communicate with hardware adapter", false},
        {"start code beyond 16 bits",
         [](auto& b) { b.forceResult(DriverCall::StartSession, 1, -40000); }, "Range check error",
         false},
        {"setup failed", [](auto& b) { b.forceResult(DriverCall::Setup, 1, 0); }, "Setup failed.",
         true},
        {"no network", [](auto& b) { b.forceResult(DriverCall::Setup, 1, 3); },
         "1-Wire network does not exist.", true},
        {"setup unsupported", [](auto& b) { b.forceResult(DriverCall::Setup, 1, 4); },
         "TMSetup not supported", true},
        {"setup other", [](auto& b) { b.forceResult(DriverCall::Setup, 1, 7); },
         "TMEX TMSetup UNKNOWN ERROR # 7", true},
    };
    for (const auto& c : cases) {
        SimReader r;
        c.fault(*r.bus);
        EXPECT_EQ(messageOf([&] { r.open(); }), c.text) << c.name;
        // open throws before returning a network, so a closed session here shows that the
        // constructor released what it had acquired.
        EXPECT_FALSE(r.bus->sessionOpen()) << c.name;
        EXPECT_EQ(r.bus->calls(DriverCall::Close), c.opened ? 1 : 0) << c.name;
        EXPECT_EQ(r.bus->calls(DriverCall::EndSession), c.opened ? 1 : 0) << c.name;
    }
}

TEST(OneWireNetwork, DestructorClosesTheSessionOnce) {
    SimReader r;
    {
        auto network = r.open();
        // A granted session carries a positive handle.
        EXPECT_GT(network->handle(), 0);
        EXPECT_TRUE(r.bus->sessionOpen());
    }
    // Leaving the scope destroys the network, which must close and end the session exactly once
    // each.
    EXPECT_FALSE(r.bus->sessionOpen());
    EXPECT_EQ(r.bus->calls(DriverCall::Close), 1);
    EXPECT_EQ(r.bus->calls(DriverCall::EndSession), 1);
    // A new session on the same port is granted again.
    EXPECT_NO_THROW(r.open());
}

TEST(OneWireNetwork, ResolverChoosesTheBackendByPortType) {
    auto usb = std::make_shared<sim::SimulatedBus>();
    auto serial = std::make_shared<sim::SimulatedBus>();
    DriverResolver resolver;
    // add returns the resolver, so registrations can be chained; each factory receives two int16
    // values and returns the bus for its port type.
    resolver.add(PortTypeUsb, [usb](int16_t, int16_t) { return usb; })
        .add(PortTypeSerial, [serial](int16_t, int16_t) { return serial; });
    {
        OneWireNetwork network(3, PortTypeSerial, 3, resolver);
        EXPECT_TRUE(serial->sessionOpen());
        EXPECT_FALSE(usb->sessionOpen());
    }
    // Port type 2 has no registered factory and an empty resolver has none at all; both fail with
    // the text of driver code −201.
    EXPECT_EQ(messageOf([&] { OneWireNetwork(0, 2, 3, resolver); }),
              "Hardware_Specific driver not found and is required");
    EXPECT_EQ(messageOf([] { OneWireNetwork(0, PortTypeUsb, 3, DriverResolver()); }),
              "Hardware_Specific driver not found and is required");
}

TEST(OneWireNetwork, DriverResultsBecomeErrorTexts) {
    // A TouchReset result of 3 means a short and 5 means unsupported. A TouchByte answer outside 0
    // to 255 is an error, and a write echoed as 0x54 instead of 0x55 counts as a shorted bus.
    // readBytes that moves 0 bytes gives a range check error. Other failures carry a label naming
    // the operation, and byte and block calls add the driver function after a backslash.
    const struct {
        DriverCall call;
        int32_t result;
        std::function<void(OneWireNetwork&)> operation;
        const char* text;
    } cases[] = {
        {DriverCall::TouchReset, 3, [](auto& n) { n.reset(); }, "1-Wire network is shorted."},
        {DriverCall::TouchReset, 5, [](auto& n) { n.reset(); }, "TMTouchReset not supported"},
        {DriverCall::TouchReset, 4, [](auto& n) { n.reset(); },
         "TMEX TMTouchReset UNKNOWN ERROR # 4"},
        {DriverCall::TouchReset, -7, [](auto& n) { n.reset(); }, "device not found"},
        {DriverCall::TouchByte, 256, [](auto& n) { n.readByte(); },
         "TMEX ReadByte\\TMTouchByte UNKNOWN ERROR # 256"},
        {DriverCall::TouchByte, -99, [](auto& n) { n.writeByte(0x55); },
         "TMEX WriteByte\\TMTouchByte UNKNOWN ERROR # -99"},
        {DriverCall::TouchByte, 0x54, [](auto& n) { n.writeByte(0x55); }, "1-wire bus is shorted"},
        {DriverCall::BlockStream, 9,
         [](auto& n) {
             uint8_t b[8]{};
             n.readBlock(b, 8);
         },
         "TMEX ReadBlock\\TMBlockStream UNKNOWN ERROR # 9"},
        {DriverCall::BlockStream, -7,
         [](auto& n) {
             uint8_t b[8]{};
             n.writeBlock(b, 8);
         },
         "device not found"},
        {DriverCall::BlockStream, -20,
         [](auto& n) {
             uint8_t b[8]{};
             n.writeBlock(b, 8);
         },
         "TMEX WriteBlock\\TMBlockStream UNKNOWN ERROR # -20"},
        {DriverCall::BlockStream, 0,
         [](auto& n) {
             uint8_t b[8]{};
             n.readBytes(b, 8);
         },
         "Range check error"},
        {DriverCall::OneWireLevel, 4, [](auto& n) { n.level(); },
         "TMEX CheckLevel UNKNOWN ERROR # 4"},
        {DriverCall::OneWireLevel, -1, [](auto& n) { n.setLevel(1, 2); },
         "Specified 1-Wire network has not been initialized with a call to the TMSetup "
         "function"},
        {DriverCall::OneWireLevel, 1, [](auto& n) { n.setLevel(0, 0); },
         "TMEX SetupLevel UNKNOWN ERROR # 1"},
        {DriverCall::LineSpeed, -3, [](auto& n) { n.setSpeed(LineSpeed::Overdrive); },
         "Function not supported"},
        {DriverCall::LineSpeed, 1, [](auto& n) { n.speed(); }, "TMEX CheckSpeed UNKNOWN ERROR # 1"},
    };
    for (const auto& c : cases) {
        Session s;
        // Each case gets a fresh Session, so the forced result hits the first call of that
        // function made by the case's operation.
        s.bus->forceResult(c.call, 1, c.result);
        EXPECT_EQ(messageOf([&] { c.operation(*s.network); }), c.text) << c.text;
    }
}

TEST(OneWireNetwork, LineOperationsOnAKey) {
    Session s;
    // Reset reports presence; READ ROM followed by eight read slots gives the key's id in the same
    // byte order as romIdBytes.
    EXPECT_TRUE(s.network->reset());
    s.network->writeByte(0x33);
    uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8}; // readBytes turns these into read slots
    EXPECT_EQ(s.network->readBytes(id, 8), 8);
    EXPECT_TRUE(sameRom(id, sim::romIdBytes(sim::makeRomId(0x01, 0xABCDEF)).data()));

    s.bus->forceResult(DriverCall::TouchReset, 1, 2); // alarming presence
    // Reset still counts a result of 2 as presence; with every device detached it returns false
    // instead of throwing.
    EXPECT_TRUE(s.network->reset());
    s.line.detachAll();
    EXPECT_FALSE(s.network->reset());

    s.network->setLevel(1, 0);
    // The level set is read back unchanged, first 1 and then 0.
    EXPECT_EQ(s.network->level(), 1);
    s.network->setLevel(0, 0);
    EXPECT_EQ(s.network->level(), 0);
    // An armed pull-up starts only after the next byte, so any level is accepted now.
    EXPECT_NO_THROW(s.network->setLevel(0x81, 2));
}

TEST(OneWireNetwork, SpeedAsTheAdapterAllows) {
    Session s;
    // fastestSpeed reflects what the adapter reports. setSpeed returns the speed actually in
    // force, so an unsupported overdrive request leaves Standard rather than raising an error.
    EXPECT_EQ(s.network->fastestSpeed(), LineSpeed::Standard);
    EXPECT_EQ(s.network->setSpeed(LineSpeed::Overdrive), LineSpeed::Standard); // refused
    s.bus->setOverdriveSupported(true);
    EXPECT_EQ(s.network->fastestSpeed(), LineSpeed::Overdrive);
    EXPECT_EQ(s.network->setSpeed(LineSpeed::Overdrive), LineSpeed::Overdrive);
    EXPECT_EQ(s.network->speed(), LineSpeed::Overdrive);
    // The key is at standard speed: an overdrive reset passes it by.
    EXPECT_FALSE(s.network->reset());
    // Back at standard speed, the key answers the reset again.
    EXPECT_EQ(s.network->setSpeed(LineSpeed::Standard), LineSpeed::Standard);
    EXPECT_TRUE(s.network->reset());
}

// The answers of a run are checked in the order of its steps; a step the driver failed, and
// every step after it, raises the driver's error.
TEST(OneWireNetwork, RunOfStepsIsCheckedInOrder) {
    Session s;
    // The READ ROM command followed by eight 0xFF read slots; after the run, the block's answer
    // replaces the slots with the key's id, which is checked from frame + 1.
    uint8_t frame[9] = {0x33, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Each call on the sequence appends a step and returns a handle; the step's answer is read
    // through that handle after run.
    LineSequence sequence;
    const auto present = sequence.reset();
    const auto rom = sequence.block(frame, 9);
    const auto again = sequence.reset();
    const auto slot = sequence.byte(0xFF);
    // The second reset of the run fails with −12, so the first reset and the block answer normally
    // while the later reset and the byte slot raise the −12 text.
    s.bus->forceResult(DriverCall::TouchReset, 2, -12);
    s.network->run(sequence);
    EXPECT_TRUE(sequence.presence(present));
    // exchanged takes a label for any error text and returns the count moved, here all 9 bytes.
    EXPECT_EQ(sequence.exchanged(rom, ReadBlockLabel), 9);
    EXPECT_TRUE(sameRom(frame + 1, sim::romIdBytes(sim::makeRomId(0x01, 0xABCDEF)).data()));
    const char* failure = "Failure to communicate with hardware adapter";
    EXPECT_EQ(messageOf([&] { sequence.presence(again); }), failure);
    EXPECT_EQ(messageOf([&] { sequence.byteRead(slot); }), failure);
    // Once a step fails, nothing after it reaches the driver.
    EXPECT_EQ(s.bus->calls(DriverCall::TouchByte), 0); // never made
    // Asking a step for another kind of answer, or an impossible block, is a fault here.
    EXPECT_THROW(sequence.byteRead(present), AssertionFailure);
    // A zero-length block is refused when the step is added, not when the sequence runs.
    EXPECT_THROW(sequence.block(frame, 0), RangeError);
}

TEST(OneWireNetwork, BlockLengthIsOneTo1023) {
    Session s;
    std::vector<uint8_t> buffer(1024, 0xFF);
    // Lengths 0, 1024 and −1 are refused before any driver call; the single BlockStream call
    // counted comes from the 1023-byte read.
    EXPECT_THROW(s.network->readBlock(buffer.data(), 0), RangeError);
    EXPECT_THROW(s.network->readBytes(buffer.data(), 1024), RangeError);
    EXPECT_THROW(s.network->writeBlock(buffer.data(), -1), RangeError);
    EXPECT_EQ(s.network->readBlock(buffer.data(), 1023), 1023);
    EXPECT_EQ(s.bus->calls(DriverCall::BlockStream), 1);
}

TEST(SimulatedBus, PullUpHeldInRealTimeCountsOnTheLineWhenAsked) {
    for (bool follow : {false, true}) {
        Session s;
        // With following off, bus time gains less than the 3 ms slept while the pull-up is on;
        // with it on, the real time held counts, so the gap is at least 3 ms.
        s.bus->setPullUpFollowsWallClock(follow);
        s.network->setLevel(1, 0);
        const auto before = s.bus->busTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        s.network->setLevel(0, 0);
        EXPECT_EQ(s.bus->busTime() - before >= std::chrono::milliseconds(3), follow);
    }
}
