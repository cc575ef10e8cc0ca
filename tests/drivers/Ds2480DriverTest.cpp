// The serial adapter driver against the emulated adapter over a real pseudo-terminal.

#include "links/drivers/Ds2480Driver.h"
#include "EmulatedPort.h"
#include "FakeLine.h"
#include "links/drivers/DriverCodes.h"
#include "links/drivers/HardwareDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <numeric>
#include <pty.h>
#include <thread>
#include <unistd.h>

using namespace tkm;
using namespace std::chrono_literals;

namespace {

// Through pty.h, termios.h makes B19200 and B115200 macros: the serial rates by their values.
unsigned bitsPerSecond(ds2480::Baud baud) {
    return ds2480::baudBitsPerSecond(baud);
}
constexpr auto Serial19200 = static_cast<ds2480::Baud>(1);
constexpr auto Serial115200 = static_cast<ds2480::Baud>(3);

class SerialDriver : public ::testing::Test {
  protected:
    test::FakeLine line;
    test::EmulatedPort port{line};
    Ds2480Driver driver{[this](int16_t) { return port.path(); }};
    int32_t handle = 0;

    void open() {
        int32_t option = 3;
        handle = driver.startSession(0, PortTypeSerial, &option);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(driver.setup(handle), 1);
    }
    void TearDown() override {
        if (handle > 0) {
            driver.close(handle);
            driver.endSession(handle);
        }
    }
};

TEST_F(SerialDriver, ResetReportsPresenceAbsenceAndShort) {
    open();
    const std::pair<sim::LineReset, int16_t> cases[] = {
        {sim::LineReset::Presence, driver_code::ResetPresence},
        {sim::LineReset::NoPresence, driver_code::ResetNoPresence},
        {sim::LineReset::Short, driver_code::ResetShorted},
        {sim::LineReset::Presence, driver_code::ResetPresence},
    };
    for (const auto& [onLine, expected] : cases) {
        port.onLine([&] { line.resetAnswer = onLine; });
        EXPECT_EQ(driver.touchReset(handle), expected);
    }
}

TEST_F(SerialDriver, BlockStreamsInOneExchangeWithEscapedCommandBytes) {
    open();
    // Mode switches between calls must not leak onto the line: reset, block, byte, reset.
    ASSERT_EQ(driver.touchReset(handle), 1);
    std::vector<uint8_t> block(1023);
    std::iota(block.begin(), block.end(), 0);
    std::replace(block.begin(), block.end(), uint8_t{0xFF}, uint8_t{0x7F});
    for (std::size_t i = 0; i < block.size(); i += 7)
        block[i] = 0xE3; // the byte that leaves data mode
    block[5] = 0xFF;
    block[6] = 0xFF;
    const std::vector<uint8_t> sent = block;
    const uint64_t before = driver.bytesWritten();

    ASSERT_EQ(driver.blockStream(handle, block.data(), 1023), 1023);
    EXPECT_EQ(driver.touchByte(handle, 0xE3), 0xE3);
    EXPECT_EQ(driver.touchReset(handle), 1);

    std::vector<uint8_t> expectedOnLine = sent;
    expectedOnLine.push_back(0xE3);
    port.onLine([&] { EXPECT_EQ(line.written, expectedOnLine); });
    std::vector<uint8_t> expectedBack = sent;
    expectedBack[5] = 0;
    expectedBack[6] = 1;
    EXPECT_EQ(block, expectedBack);
    const auto escapes = static_cast<uint64_t>(std::count(sent.begin(), sent.end(), 0xE3));
    EXPECT_EQ(driver.bytesWritten() - before,
              1 /*E1*/ + 1023 + escapes + 2 /*E3 E3*/ + 2 /*E3 C1*/);
}

TEST_F(SerialDriver, StrongPullUpFollowsTheArmedByteUntilEnded) {
    open();
    EXPECT_GE(driver.lineLevel(handle, 0, 1, 2), 0);
    EXPECT_EQ(driver.lineLevel(handle, 1, 1, 1), 0); // armed, not yet on
    EXPECT_EQ(driver.touchByte(handle, 0x5A), 0x5A);
    EXPECT_EQ(driver.lineLevel(handle, 1, 1, 1), 1);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(driver.lineLevel(handle, 0, 0, 0), 0);
    EXPECT_EQ(driver.lineLevel(handle, 1, 1, 1), 0);
    // The chip answered the end of the pull-up; nothing stale is left for the next call.
    EXPECT_EQ(driver.touchReset(handle), 1);
    port.onLine([&] {
        EXPECT_EQ(line.written, std::vector<uint8_t>{0x5A});
        EXPECT_GE(line.held, 5ms);
        const std::vector<std::string> events{"pullup on", "wait", "pullup off", "reset"};
        EXPECT_EQ(line.events, events);
    });
}

TEST_F(SerialDriver, ArmedPullUpOnABlockFollowsItsLastByte) {
    open();
    driver.lineLevel(handle, 0, 1, 2);
    uint8_t frame[] = {0x69, 0xE3, 0xFF};
    ASSERT_EQ(driver.blockStream(handle, frame, 3), 3);
    EXPECT_EQ(frame[2], 0xFF); // read as single slots: every bit a 1
    EXPECT_EQ(driver.lineLevel(handle, 1, 1, 1), 1);
    // A reset while the pull-up is on ends it first.
    EXPECT_EQ(driver.touchReset(handle), 1);
    EXPECT_EQ(driver.lineLevel(handle, 1, 1, 1), 0);
    port.onLine([&] {
        EXPECT_EQ(line.written, (std::vector<uint8_t>{0x69, 0xE3, 0xFF}));
        EXPECT_EQ(line.events.back(), "reset");
    });
}

TEST_F(SerialDriver, OverdriveSetsTheLineTimingAndTheSerialRate) {
    open();
    const auto baud = [&] {
        unsigned now = 0;
        port.onLine([&] { now = bitsPerSecond(port.adapter().chip().baud()); });
        return now;
    };
    EXPECT_EQ(baud(), 19200u);
    EXPECT_EQ(driver.lineSpeed(handle, 2, 0), 2); // allowed
    EXPECT_EQ(driver.lineSpeed(handle, 0, 2), 2);
    EXPECT_EQ(driver.lineSpeed(handle, 1, 0), 2);
    EXPECT_EQ(baud(), 115200u);
    // A block right after the change runs at overdrive without a reset first; so does the
    // reset, and the byte after it.
    uint8_t block[] = {0x11, 0x22};
    ASSERT_EQ(driver.blockStream(handle, block, 2), 2);
    EXPECT_EQ(driver.touchReset(handle), 1);
    EXPECT_EQ(driver.touchByte(handle, 0x33), 0x33);
    EXPECT_EQ(driver.lineSpeed(handle, 0, 0), 0);
    EXPECT_EQ(baud(), 19200u);
    EXPECT_EQ(driver.touchReset(handle), 1);
    EXPECT_EQ(driver.touchByte(handle, 0x44), 0x44);
    EXPECT_EQ(driver.lineSpeed(handle, 0, 1), driver_code::NotSupported); // flexible speed
    port.onLine([&] {
        EXPECT_EQ(line.written, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
        const std::vector<LineSpeed> speeds{LineSpeed::Overdrive, LineSpeed::Overdrive,
                                            LineSpeed::Overdrive, LineSpeed::Standard};
        EXPECT_EQ(line.writtenAt, speeds);
        EXPECT_EQ(line.events, (std::vector<std::string>{"overdrive reset", "reset"}));
    });
}

TEST(SerialDriverSpeed, SettingStandardRefusesOverdrive) {
    test::FakeLine line;
    test::EmulatedPort port(line);
    Ds2480Options options;
    options.overdriveAllowed = [] { return false; };
    Ds2480Driver driver([&](int16_t) { return port.path(); }, options);
    int32_t option = 3;
    const int32_t handle = driver.startSession(0, PortTypeSerial, &option);
    ASSERT_EQ(driver.setup(handle), 1);
    EXPECT_EQ(driver.lineSpeed(handle, 2, 0), 0);
    EXPECT_EQ(driver.lineSpeed(handle, 0, 2), 0); // refused: stays at standard speed
    EXPECT_EQ(driver.touchReset(handle), 1);
    port.onLine([&] {
        EXPECT_EQ(bitsPerSecond(port.adapter().chip().baud()), 19200u);
        EXPECT_EQ(line.events, std::vector<std::string>{"reset"});
    });
    driver.endSession(handle);
}

TEST_F(SerialDriver, ARunGoesOutInOneExchange) {
    open();
    uint8_t first[] = {0x33, 0xFF};
    uint8_t second[] = {0x55, 0xE3, 0xFF};
    LineStep steps[6];
    steps[0].kind = LineStep::Kind::Reset;
    steps[1] = {LineStep::Kind::Block, first, 2};
    steps[2].kind = LineStep::Kind::Reset;
    steps[3] = {LineStep::Kind::Block, second, 3};
    steps[4] = {LineStep::Kind::Level, nullptr, 0, 1, 2};
    steps[5] = {LineStep::Kind::Byte, nullptr, 0, 0xFF};
    const uint64_t before = driver.exchanges();
    ASSERT_EQ(driver.runSteps(handle, steps), 0);
    EXPECT_EQ(driver.exchanges() - before, 1u);
    EXPECT_EQ(steps[0].result, 1);
    EXPECT_EQ(steps[1].result, 2);
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(steps[3].result, 3);
    EXPECT_EQ(second[2], 1);
    EXPECT_EQ(steps[4].result, 0);
    EXPECT_EQ(steps[5].result, 0xFF); // read as single slots with the pull-up after
    EXPECT_EQ(driver.lineLevel(handle, 1, 1, 1), 1);
    EXPECT_EQ(driver.lineLevel(handle, 0, 0, 0), 0);
    port.onLine([&] {
        EXPECT_EQ(line.written, (std::vector<uint8_t>{0x33, 0xFF, 0x55, 0xE3, 0xFF, 0xFF}));
        const std::vector<std::string> events{"reset", "reset", "pullup on", "wait", "pullup off"};
        EXPECT_EQ(line.events, events);
    });
}

// Why the serial rate stays at 19,200 at standard speed: faster, a streamed block arrives
// faster than the chip can put it on the line, and its one-byte buffer overruns.
TEST(SerialDriverSpeed, FasterSerialRateAtStandardSpeedOverrunsTheChip) {
    for (const auto standardBaud : {Serial19200, Serial115200}) {
        test::FakeLine line;
        test::EmulatedPort port(line);
        Ds2480Options options;
        options.standardBaud = standardBaud;
        options.answerTimeout = 50ms;
        Ds2480Driver driver([&](int16_t) { return port.path(); }, options);
        int32_t option = 3;
        const int32_t handle = driver.startSession(0, PortTypeSerial, &option);
        ASSERT_EQ(driver.setup(handle), 1);
        std::vector<uint8_t> block(16, 0x5A);
        const bool overruns = standardBaud == Serial115200;
        EXPECT_EQ(driver.blockStream(handle, block.data(), 16),
                  overruns ? driver_code::AdapterFailure : 16);
        port.onLine([&] { EXPECT_EQ(port.adapter().counters().lostBytes > 0, overruns); });
        driver.endSession(handle);
    }
}

TEST(SerialDriverPorts, HeldMissingAndNonAdapterPorts) {
    test::FakeLine line;
    test::EmulatedPort port(line);
    Ds2480Driver driver([&](int16_t number) {
        return number == 0 ? port.path() : number == 1 ? "/nonexistent/ttyUSB1" : "/dev/null";
    });
    int32_t option = 3;
    const int32_t first = driver.startSession(0, PortTypeSerial, &option);
    ASSERT_GT(first, 0);
    EXPECT_EQ(driver.startSession(0, PortTypeSerial, &option), 0) << "port held";
    EXPECT_LT(driver.startSession(1, PortTypeSerial, &option), 0) << "no device file";
    EXPECT_LT(driver.startSession(2, PortTypeSerial, &option), 0) << "not a terminal";
    EXPECT_LT(driver.startSession(0, PortTypeUsb, &option), 0);
    EXPECT_EQ(driver.touchReset(first), driver_code::NotInitialized);
    EXPECT_EQ(driver.touchReset(first + 100), driver_code::SessionNotValid);
    driver.endSession(first);
    // Released: the port opens again.
    const int32_t again = driver.startSession(0, PortTypeSerial, &option);
    EXPECT_GT(again, 0);
    EXPECT_EQ(driver.setup(again), 1);
    driver.endSession(again);
}

TEST(SerialDriverPorts, SilentTerminalFailsSetupAndVanishedAdapterFailsCalls) {
    int master = -1;
    int slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    Ds2480Options quick;
    quick.answerTimeout = 50ms;
    Ds2480Driver silent([&](int16_t) { return std::string(name); }, quick);
    int32_t option = 3;
    const int32_t handle = silent.startSession(0, PortTypeSerial, &option);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(silent.setup(handle), driver_code::SetupFailed);
    silent.endSession(handle);
    ::close(master);

    test::FakeLine line;
    test::EmulatedPort port(line);
    Ds2480Driver driver([&](int16_t) { return port.path(); }, quick);
    const int32_t session = driver.startSession(0, PortTypeSerial, &option);
    ASSERT_EQ(driver.setup(session), 1);
    ASSERT_EQ(driver.touchReset(session), 1);
    port.shutDown();
    EXPECT_EQ(driver.touchReset(session), driver_code::AdapterFailure);
    uint8_t block[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(driver.blockStream(session, block, 4), driver_code::AdapterFailure);
    driver.endSession(session);
}

TEST(SerialDevicePath, SettingOrDefault) {
    const SettingLookup settings = [](const std::string& key) -> std::optional<std::string> {
        if (key == "Порты/COM2")
            return "/dev/pts/7";
        return std::nullopt;
    };
    EXPECT_EQ(serialDevicePath(2, settings), "/dev/pts/7");
    EXPECT_EQ(serialDevicePath(3, settings), "/dev/ttyUSB3");
    EXPECT_EQ(serialDevicePath(0, {}), "/dev/ttyUSB0");
}

TEST(ReaderSpeedSetting, OnlyStandardKeepsTheReadersFromOverdrive) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"auto", true},        {"", true},
        {"standard", false},  {" Standard ", false}, {"fast", true},
    };
    for (const auto& [value, allowed] : cases) {
        const SettingLookup settings = [&](const std::string& key) -> std::optional<std::string> {
            return key == "Порты/Скорость" ? value : std::nullopt;
        };
        EXPECT_EQ(overdriveAllowed(settings), allowed) << value.value_or("(unset)");
    }
    EXPECT_TRUE(overdriveAllowed({}));
}

} // namespace
