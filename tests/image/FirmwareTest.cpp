/*
 * Tests the firmware path from file to device image. readFirmwareFile checks the file in a fixed
 * order: size first, then the format mark in byte 0, then the checksum. firmwareIdentifier and
 * checkFirmwareFitsPanel decide whether the firmware suits a panel code. scrambleFirmwarePayload
 * XORs the payload with a stream drawn from a seed register, so a second pass undoes the first.
 * unscrambleFirmware, newProgramIdentifier and buildFirmwareImage then spread the plain firmware
 * over 32-byte checked pages, and buildFlagImage writes per-flat entries after a panel image's
 * header.
 */
#include "image/Firmware.h"
#include "TestImages.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/Pages.h"

#include "checksums/Checksums.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

using test::expectAppError;
using test::makeFirmwareFile;

// Each check is broken alone to show that size is tested before the mark and the mark before the
// checksum.
TEST(FirmwareFile, ReadChecksInOrder) {
    const ByteImage good = makeFirmwareFile("HU33", "HU334");
    EXPECT_EQ(firmwareIdentifier(readFirmwareFile(good)), "HU33");

    // Only exactly 8192 bytes pass: one byte short, one byte over, and an empty file all get the
    // same read error.
    for (std::size_t size : {8191u, 8193u, 0u}) {
        ByteImage file = good;
        file.resize(size);
        expectAppError([&] { readFirmwareFile(file); }, "Ошибка чтения файла");
    }
    ByteImage badMark = good;
    // Byte 0 must hold 1, as in the all-zero test below; 2 is refused.
    badMark[0] = 2;
    badMark[100] ^= 1; // the checksum is not looked at before the mark
    expectAppError([&] { readFirmwareFile(badMark); }, "Неизвестный формат файла");

    // Every single-bit change from offset 4 on breaks the checksum.
    ByteImage flipped = good;
    // The bit chosen cycles with the offset, so offset 9 flips bit 1 (0x02) and offset 16 flips
    // bit 0, covering every bit position across the file.
    for (std::size_t offset = 4; offset < flipped.size(); ++offset) {
        const auto bit = static_cast<uint8_t>(1 << (offset % 8));
        flipped[offset] ^= bit;
        EXPECT_THROW(readFirmwareFile(flipped), AppError) << offset;
        // Flipping back restores the good file, so each step tests exactly one single-bit change.
        flipped[offset] ^= bit;
    }
    // With the mark intact, a payload flip must give the checksum message specifically, not just
    // any AppError.
    expectAppError(
        [&] {
            flipped[4000] ^= 0x10;
            readFirmwareFile(flipped);
        },
        "Неверна контрольная сумма");
}

TEST(FirmwareFile, AllZeroFileFitsNoPanel) {
    // A file whose only nonzero byte is the mark still passes every read check, so a zero payload
    // must carry a matching zero checksum.
    ByteImage file(8192, 0);
    file[0] = 1;
    const FirmwareFile firmware = readFirmwareFile(file);
    // Zero bytes decode as spaces, and four spaces match no panel code.
    EXPECT_EQ(firmwareIdentifier(firmware), "    ");
    expectAppError([&] { checkFirmwareFitsPanel(firmware, "HU333"); },
                   "Прошивка не подходит к этому типу устройств");
}

TEST(FirmwareFile, IdentifierMatchesThePanel) {
    struct Case {
        std::string firmware, panel;
        bool fits;
    };
    // A panel fits only its own line or, per the HU41 case, an older one; a newer panel or an
    // empty code never fits.
    const Case cases[] = {
        {"HU33", "HU333", true},  {"HU33", "HU331", true}, {"HU33", "HU413", false},
        {"HU41", "HU40_", true}, // a newer line serves the older panels
        {"HU40", "HU41A", false}, {"HA51", "HA510", true}, {"HU33", "", false},
    };
    for (const auto& c : cases) {
        const FirmwareFile firmware = readFirmwareFile(makeFirmwareFile(c.firmware, "HU334"));
        if (c.fits)
            EXPECT_NO_THROW(checkFirmwareFitsPanel(firmware, c.panel)) << c.firmware << c.panel;
        else
            EXPECT_THROW(checkFirmwareFitsPanel(firmware, c.panel), AppError)
                << c.firmware << c.panel;
    }
}

TEST(Scrambler, RegisterStreamAndSymmetry) {
    // Bytes 8 to 20 seed a 13-byte register r0..r12 holding 1..13, and the payload from byte 28 is
    // zero, so each scrambled byte equals the key stream itself.
    std::array<uint8_t, 8192> bytes{};
    for (std::size_t i = 0; i < 13; ++i)
        bytes[8 + i] = static_cast<uint8_t>(i + 1);
    scrambleFirmwarePayload(bytes);
    // k = r0 ^ r10, then the register shifts down and k enters at the top.
    EXPECT_EQ(bytes[28], 1 ^ 11);
    EXPECT_EQ(bytes[29], 2 ^ 12);
    EXPECT_EQ(bytes[30], 3 ^ 13);
    // After three shifts, r10 holds the first key 1 ^ 11, so the fourth key is r0 = 4 XOR that.
    EXPECT_EQ(bytes[31], 4 ^ (1 ^ 11));
    // The same seed gives the same stream, so a second pass XORs the zeros back.
    scrambleFirmwarePayload(bytes);
    EXPECT_EQ(bytes[28] | bytes[29] | bytes[8000], 0);

    std::array<uint8_t, 8192> zeroSeed{};
    zeroSeed[500] = 0x42;
    // With an all-zero seed every key is 0 ^ 0, so the payload is left unchanged.
    scrambleFirmwarePayload(zeroSeed);
    EXPECT_EQ(zeroSeed[500], 0x42);
}

TEST(FirmwareImage, HeaderPageAndBlocks) {
    FirmwareFile firmware = readFirmwareFile(makeFirmwareFile("HU33", "HU334"));
    unscrambleFirmware(firmware);
    // The firmware remembers that it has been unscrambled; the repeat call must leave the bytes
    // alone, as the check below shows.
    unscrambleFirmware(firmware); // only once
    EXPECT_EQ(firmware.bytes[28], static_cast<uint8_t>(0x11 + 28));
    const auto id = newProgramIdentifier(firmware);
    EXPECT_EQ(id[0], 0x66); // '4', the rightmost character
    EXPECT_EQ(id[4], 0x76); // 'H'

    for (int productCode = 1; productCode <= 4; ++productCode) {
        ByteImage panel = newCallPanelImage(productCode, "HU333");
        // Bytes 0 to 3 of the panel image must pass into the firmware image unchanged, followed by
        // the product code and a marker that differs only for product 4.
        panel[0] = 0x56, panel[1] = 0x34, panel[2] = 0x12, panel[3] = 0x05;
        const ByteImage image = buildFirmwareImage(firmware, panel);
        ASSERT_EQ(image.size(), 8192u);
        EXPECT_EQ((std::vector<uint8_t>(image.begin(), image.begin() + 6)),
                  (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x05, static_cast<uint8_t>(productCode),
                                        static_cast<uint8_t>(productCode == 4 ? 0x7F : 0x7A)}));
        // Page 0 ends its payload with 0xFF just before its check byte.
        EXPECT_EQ(image[30], 0xFF);
        // Each page after the header carries 31 firmware bytes from byte 28 on: page 1 holds bytes
        // 28..58, and page 255 holds bytes from 28 + 31 * 254 = 7902.
        EXPECT_TRUE(
            std::equal(image.begin() + 32, image.begin() + 63, firmware.bytes.begin() + 28));
        EXPECT_TRUE(std::equal(image.begin() + 32 * 255, image.begin() + 32 * 255 + 31,
                               firmware.bytes.begin() + 28 + 31 * 254));
        // Every one of the 256 pages, the header included, ends with recordChecksum of its first
        // 31 bytes.
        for (std::size_t p = 0; p < 256; ++p)
            EXPECT_EQ(image[32 * p + 31], recordChecksum(&image[32 * p])) << p;
    }
}

TEST(FlagImage, EntriesPerFlatInTableOrder) {
    ByteImage panel = newCallPanelImage(4, "HU333");
    auto payloadStart = [](ByteImage image) {
        payloadFromPages(image);
        return std::vector<uint8_t>(image.begin(), image.begin() + 24);
    };
    const std::vector<uint8_t> header(panel.begin(), panel.begin() + 8);

    std::vector<uint8_t> empty = header;
    // After the panel's 8-byte header come 0x71 0x7F, then the entries; with no flats, the FF FF
    // end mark follows at once and the rest is zero.
    empty.insert(empty.end(), {0x71, 0x7F, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(payloadStart(buildFlagImage(panel, {})), empty);

    const FlagEntry flats[] = {{1234, true}, {56, false}, {-1, false}};
    std::vector<uint8_t> expected = header;
    // Each flat takes 4 bytes: its number as decimal digits two per byte, low pair first (1234
    // gives 0x34 0x12), then 0x80, then 0x80 if the flag is set or 0 if not.
    expected.insert(expected.end(), {0x71, 0x7F, 0x34, 0x12, 0x80, 0x80, 0x56, 0x00, 0x80, 0x00,
                                     0x01, 0x00, 0x80, 0x00, 0xFF, 0xFF});
    const ByteImage image = buildFlagImage(panel, flats);
    EXPECT_EQ(payloadStart(image), expected);
    EXPECT_EQ(image[31], recordChecksum(image.data()));
}

} // namespace
} // namespace tkm
