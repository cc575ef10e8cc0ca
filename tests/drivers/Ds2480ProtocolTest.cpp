// Command bytes and answer decoding of the serial line driver, against its datasheet values.

#include "links/drivers/Ds2480Protocol.h"

#include <gtest/gtest.h>

using namespace tkm::ds2480;

TEST(Ds2480Protocol, CommandBytes) {
    const std::pair<uint8_t, uint8_t> cases[] = {
        {resetCommand(Speed::Regular), 0xC1},
        {resetCommand(Speed::Flexible), 0xC5},
        {resetCommand(Speed::Overdrive), 0xC9},
        {bitCommand(false, Speed::Regular), 0x81},
        {bitCommand(true, Speed::Regular), 0x91},
        {bitCommand(true, Speed::Regular, true), 0x93},
        {bitCommand(false, Speed::Overdrive), 0x89},
        {searchAcceleratorCommand(true, Speed::Regular), 0xB1},
        {searchAcceleratorCommand(false, Speed::Regular), 0xA1},
        {searchAcceleratorCommand(false, Speed::Overdrive), 0xA9},
        {bitCommand(true, Speed::Overdrive, true), 0x9B},
        {pulseCommand(false), 0xED},
        {pulseCommand(true), 0xEF},
        {configWrite(Parameter::StrongPullUpDuration, StrongPullUpInfinite), 0x3F},
        {configWrite(Parameter::PullDownSlewRate, 3), 0x17},
        {configWrite(Parameter::WriteOneLowTime, 2), 0x45},
        {configWrite(Parameter::SampleOffset, 5), 0x5B},
        {configWrite(Parameter::BaudRate, static_cast<uint8_t>(Baud::B9600)), 0x71},
        {configWrite(Parameter::BaudRate, static_cast<uint8_t>(Baud::B19200)), 0x73},
        {configWrite(Parameter::BaudRate, static_cast<uint8_t>(Baud::B115200)), 0x77},
        {configRead(Parameter::BaudRate), 0x0F},
        {configWriteAnswer(0x73), 0x72},
        {configReadAnswer(Parameter::BaudRate, 1), 0x02},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected) << std::hex << int(expected);
    EXPECT_TRUE(isConfigurationCommand(0x3F));
    EXPECT_FALSE(isConfigurationCommand(0xC1));
    EXPECT_EQ(configParameterOf(0x73), Parameter::BaudRate);
}

TEST(Ds2480Protocol, ResetAndBitAnswers) {
    EXPECT_EQ(decodeResetAnswer(0xCD), ResetAnswer::Presence);
    EXPECT_EQ(decodeResetAnswer(0xED), ResetAnswer::Presence); // programming voltage present
    EXPECT_EQ(decodeResetAnswer(0xCE), ResetAnswer::AlarmingPresence);
    EXPECT_EQ(decodeResetAnswer(0xCF), ResetAnswer::NoPresence);
    EXPECT_EQ(decodeResetAnswer(0xCC), ResetAnswer::Shorted);
    EXPECT_EQ(decodeResetAnswer(0x16), std::nullopt);
    EXPECT_EQ(encodeResetAnswer(ResetAnswer::Presence), 0xCD);
    EXPECT_EQ(encodeResetAnswer(ResetAnswer::Shorted), 0xCC);
    EXPECT_EQ(encodeResetAnswer(ResetAnswer::Presence) & ChipIdMask, ChipId);

    EXPECT_EQ(encodeBitAnswer(0x91, true), 0x93);
    EXPECT_EQ(encodeBitAnswer(0x91, false), 0x90);
    EXPECT_TRUE(decodeBitAnswer(0x93));
    EXPECT_FALSE(decodeBitAnswer(0x90));
}

TEST(Ds2480Protocol, ExchangesSwitchModesOnlyWhenNeeded) {
    const uint8_t bytes[] = {0x33, 0xE3, 0xFF};
    const Exchange fromCommand = dataExchange(Mode::Command, bytes);
    EXPECT_EQ(fromCommand.send, (std::vector<uint8_t>{0xE1, 0x33, 0xE3, 0xE3, 0xFF}));
    EXPECT_EQ(fromCommand.answerLength, 3u);
    EXPECT_EQ(fromCommand.modeAfter, Mode::Data);
    EXPECT_EQ(dataExchange(Mode::Data, bytes).send.size(), 4u);

    EXPECT_EQ(resetExchange(Mode::Data, Speed::Regular).send, (std::vector<uint8_t>{0xE3, 0xC1}));
    EXPECT_EQ(resetExchange(Mode::Command, Speed::Regular).send, (std::vector<uint8_t>{0xC1}));

    // 0xA5 = 1010 0101, least significant bit first; the eighth slot starts the pull-up.
    const Exchange powered = byteWithPullUpExchange(Mode::Data, 0xA5, Speed::Regular);
    EXPECT_EQ(powered.send,
              (std::vector<uint8_t>{0xE3, 0x91, 0x81, 0x91, 0x81, 0x81, 0x91, 0x81, 0x93}));
    EXPECT_EQ(powered.answerLength, 8u);
    const uint8_t answers[] = {0x93, 0x80, 0x93, 0x80, 0x80, 0x93, 0x80, 0x93};
    EXPECT_EQ(bitsToByte(answers), 0xA5);

    // Data mode takes the speed of the last communication command: a search accelerator
    // command switched off sets it without touching the line.
    const Exchange faster = dataSpeedExchange(Mode::Data, Speed::Overdrive);
    EXPECT_EQ(faster.send, (std::vector<uint8_t>{0xE3, 0xA9}));
    EXPECT_EQ(faster.answerLength, 0u);
    EXPECT_EQ(faster.modeAfter, Mode::Command);
    EXPECT_EQ(dataSpeedExchange(Mode::Command, Speed::Regular).send, std::vector<uint8_t>{0xA1});
}
