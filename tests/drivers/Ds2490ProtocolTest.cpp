// The USB bridge's command encodings against its datasheet values, and what a machine
// without the bridge gets from the USB driver. The driver's traffic with a real bridge is not
// exercised here.

#include "links/drivers/Ds2490Protocol.h"
#include "links/drivers/DriverCodes.h"
#include "links/drivers/Ds2490Driver.h"

#include <gtest/gtest.h>

using namespace tkm;
using namespace tkm::ds2490;

TEST(Ds2490Protocol, SetupPackets) {
    const std::pair<ControlTransfer, ControlTransfer> cases[] = {
        {controlCommand(control::ResetDevice), {0x40, Request::Control, 0x0000, 0x0000}},
        {controlCommand(control::HaltWhenIdle), {0x40, Request::Control, 0x0003, 0x0000}},
        {controlCommand(control::ResumeExecution), {0x40, Request::Control, 0x0002, 0x0000}},
        {modeCommand(mode::PulseEnable, mode::EnableStrongPullUp),
         {0x40, Request::Mode, 0x0000, 0x0002}},
        {modeCommand(mode::StrongPullUpDuration, InfiniteDuration),
         {0x40, Request::Mode, 0x0003, 0x0000}},
        {modeCommand(mode::Speed, 0), {0x40, Request::Mode, 0x0002, 0x0000}},
        // 1-Wire reset 0x0042 with IM, F and NTF; the index is the speed.
        {resetCommand(Speed::Regular), {0x40, Request::Communication, 0x0C43, 0x0000}},
        {resetCommand(Speed::Overdrive), {0x40, Request::Communication, 0x0C43, 0x0002}},
        // Byte I/O 0x0052 with IM; the index carries the byte.
        {byteCommand(0xA5, false), {0x40, Request::Communication, 0x0053, 0x00A5}},
        {byteCommand(0xFF, true), {0x40, Request::Communication, 0x1053, 0x00FF}},
        // Block I/O 0x0074 with IM; the index is the length.
        {blockCommand(128, false), {0x40, Request::Communication, 0x0075, 0x0080}},
        {blockCommand(3, true), {0x40, Request::Communication, 0x1075, 0x0003}},
        // Pulse 0x0030 with IM and F: the 5 V pull-up.
        {pullUpNowCommand(), {0x40, Request::Communication, 0x0831, 0x0000}},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected)
            << std::hex << "request " << int(expected.request) << " value " << expected.value;
    }
    EXPECT_EQ(static_cast<uint8_t>(Request::Communication), 0x01);
    EXPECT_EQ(static_cast<uint8_t>(Request::Mode), 0x02);
}

TEST(Ds2490Protocol, SpeedCommands) {
    // Overdrive: speed change enabled (mode 0x0001 = 1), then the speed (mode 0x0002 = 2).
    const std::vector<ControlTransfer> overdrive{{0x40, Request::Mode, 0x0001, 0x0001},
                                                 {0x40, Request::Mode, 0x0002, 0x0002}};
    EXPECT_EQ(speedCommands(Speed::Overdrive), overdrive);
    const std::vector<ControlTransfer> regular{{0x40, Request::Mode, 0x0002, 0x0000}};
    EXPECT_EQ(speedCommands(Speed::Regular), regular);
}

TEST(Ds2490Protocol, StatusPacketsAndResetOutcome) {
    std::vector<uint8_t> packet(16, 0);
    packet[8] = status::Idle | status::StrongPullUpActive;
    packet[13] = 7;
    packet.push_back(result::DeviceDetected);
    packet.push_back(result::NoPresence);
    const auto decoded = decodeStatus(packet);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->idle());
    EXPECT_TRUE(decoded->strongPullUpActive());
    EXPECT_EQ(decoded->bytesFromLine, 7);
    EXPECT_EQ(decoded->results, (std::vector<uint8_t>{0xA5, 0x01}));
    packet[11] = 1; // a command still queued
    EXPECT_FALSE(decodeStatus(packet)->idle());
    EXPECT_FALSE(decodeStatus(std::span(packet).first(15)));

    const std::pair<std::vector<uint8_t>, ResetOutcome> outcomes[] = {
        {{}, ResetOutcome::Presence},
        {{0xA5}, ResetOutcome::Presence},
        {{0x01}, ResetOutcome::NoPresence},
        {{0xA5, 0x01}, ResetOutcome::NoPresence},
        {{0x02}, ResetOutcome::Short},
        {{0x03}, ResetOutcome::Short},
        {{0x04}, ResetOutcome::AlarmingPresence},
    };
    for (const auto& [results, expected] : outcomes)
        EXPECT_EQ(resetOutcome(results), expected) << results.size();
}

TEST(Ds2490Driver, MissingBridgeIsAMissingPort) {
    Ds2490Driver driver;
    int32_t option = 3;
    const int32_t handle = driver.startSession(15, PortTypeUsb, &option);
    if (handle > 0) {
        driver.endSession(handle);
        GTEST_SKIP() << "sixteen USB 1-Wire bridges are attached";
    }
    EXPECT_EQ(handle, driver_code::NoSuchNetwork);
    EXPECT_EQ(driver.startSession(0, PortTypeSerial, &option), driver_code::NoSuchNetwork);
    EXPECT_EQ(driver.touchReset(1), driver_code::SessionNotValid);
    EXPECT_EQ(driver.lineSpeed(1, 0, 2), driver_code::SessionNotValid);
}
