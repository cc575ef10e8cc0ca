// The serial adapter driver against the emulated adapter over a real pseudo-terminal.

#include "links/drivers/Ds2480Driver.h"
#include "EmulatedPort.h"
#include "FakeLine.h"
#include "links/drivers/DriverCodes.h"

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

} // namespace
