/*
 * Exercises the KS700 layout from raw bytes to editable contents and back. A fresh image from
 * newKs700Image loads into settings, a flats table and key rows. Hand-set bytes show how flat
 * codes, the switch-off byte, key records and format warnings are read. Edited contents show which
 * bytes and checksums a store writes. Each store refusal is checked for its message and for the
 * control or page it points at. Loading and storing an unchanged image must give back the same
 * bytes.
 */
#include "TestImages.h"
#include "checksums/Checksums.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/TextNumbers.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

using test::editOf;
using test::expectAppError;
using test::expectStoreError;

// A ROM code text whose CRC byte is right: family code 0x01 and the serial 0..5 bytes given.
std::string romCode(uint8_t serial) {
    // Seven ROM bytes in wire order: family code first, then the six serial bytes.
    uint8_t rom[7] = {0x01, serial, 0x22, 0x33, 0x44, 0x55, 0x66};
    // The CRC-8 runs over all seven bytes with start value 0, and its two hex digits lead the
    // text.
    const auto crc = static_cast<uint8_t>(oneWireCrc(std::span(rom, 7), 0, Crc8));
    std::string text = hexText(crc, 2);
    // Serial bytes go highest first, so the given serial byte ends up just before the family code.
    // For serial 1 the text is the CRC digits, then "6655443322", "01" and the family code.
    for (int i = 6; i >= 1; --i)
        text += hexText(rom[i], 2);
    // The family code closes the text, which makes 16 hex digits in all, the length a store
    // accepts.
    return text + "01";
}

// A fresh image gives the default settings, 100 flats without codes and 768 empty key rows, and it
// stores back byte for byte.
TEST(Ks700Load, NewImage) {
    const ByteImage image = newKs700Image();
    // The program version passed in is only carried into the contents, as the 42 shows.
    auto contents = loadImage(image, 42);
    ASSERT_EQ(contents.format(), ImageFormat::Ks700);
    EXPECT_EQ(contents.caption, "Редактирование параметров КС700НР70 версии 1");
    EXPECT_EQ(contents.programVersion, 42);
    const auto& edit = editOf<Ks700Edit>(contents);
    EXPECT_EQ(edit.settings.serialNumber, "12345");
    EXPECT_TRUE(edit.serialNumberReadOnly);
    EXPECT_EQ(edit.settings.engineerPassword, "0000");
    EXPECT_EQ(edit.settings.commonOpenCode, "123");
    EXPECT_EQ(edit.settings.individualCodeMode, 2);
    ASSERT_EQ(edit.flats.size(), 100u);
    // Flats are numbered from 1, so the last of the 100 rows is flat 100, not switched off, with
    // an empty code.
    EXPECT_EQ(edit.flats[99], (Ks700Flat{100, false, ""}));
    ASSERT_EQ(edit.keys.size(), 768u);
    EXPECT_EQ(edit.keys[0], KeyRow{});
    // An unedited load must store to exactly the bytes it came from.
    EXPECT_EQ(storeImage(image, contents), image);
}

TEST(Ks700Load, FlatCodesKeysAndFindings) {
    ByteImage image = newKs700Image();
    // Flat codes take two bytes each, low byte first and read as hex digits. Here flat 1 sits at
    // 258 and flat 2 at 260. A code with a non-decimal digit loads as an empty text.
    image[258] = 0xA4, image[259] = 0x12; // flat 1: 12A4 is no decimal number
    image[260] = 0x42, image[261] = 0x00; // flat 2: 0042
    // Byte 8159 holds one switch-off bit per flat, and a cleared bit means switched off. 0xFD
    // clears the bit for flat 2.
    image[8159] = 0xFD;                   // flat 2 switched off
    // A mode byte of 3 is outside the selectable modes. It loads as mode 0, as checked further
    // down.
    image[24] = 3;
    // Key records start at 1024 and take 9 bytes each, so key row 5 begins at 1024 + 45. Byte 0 is
    // the CRC, byte 1 the flat, and bytes 2..8 the ROM bytes with the family code first.
    uint8_t* record = image.data() + 1024 + 9 * 5;
    const uint8_t rom[] = {0x01, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const auto crc = static_cast<uint8_t>(oneWireCrc(std::span(rom, 7), 0, Crc8));
    record[0] = crc, record[1] = 7;
    std::copy(std::begin(rom), std::end(rom), record + 2);
    auto contents = loadImage(image, 0);
    const auto& edit = editOf<Ks700Edit>(contents);
    EXPECT_EQ(edit.flats[0].code, "");
    EXPECT_EQ(edit.flats[1].code, "0042");
    EXPECT_TRUE(edit.flats[1].switchedOff);
    EXPECT_FALSE(edit.flats[2].switchedOff);
    // The key text reverses the stored ROM bytes behind the CRC: serial bytes from the highest
    // down, then the family code.
    EXPECT_EQ(edit.keys[5], (KeyRow{hexText(crc, 2) + "FFEEDDCCBBAA01", 7, std::nullopt}));
    // Only the record written here counts as a key. Every other record of the fresh image is free.
    EXPECT_EQ(contents.keyCount, 1);
    EXPECT_EQ(contents.warnings, (std::vector<LoadWarning>{{"Ошибка формата", ""}}));
    EXPECT_FALSE(edit.settings.individualCodeMode);
    // An unselected mode leaves its byte alone.
    EXPECT_EQ(storeImage(image, contents)[24], 3);

    // Byte 20 holds the number of digits in the common open code. A count of 7 is refused at load
    // time, not at store time.
    image[20] = 7;
    expectAppError([&] { loadImage(image, 0); },
                   "Некорректное число цифр общего кода открывания = 7");
}

// Each setting lands in fixed bytes, with a group checksum after each group.
TEST(Ks700Store, SettingsWithTheirChecks) {
    const ByteImage image = newKs700Image();
    auto contents = loadImage(image, 0);
    auto& s = editOf<Ks700Edit>(contents).settings;
    s.serialNumber = "HU?7Z";
    s.engineerPassword = "1234";
    s.systemPassword = "x";
    s.commonOpenCode = "9876";
    s.individualCodeMode = 1;
    s.lockTime = 9;
    s.flatCallbackEnabled = false;
    const ByteImage m = storeImage(image, contents);
    // The serial number fills bytes 121..124. Byte 125 keeps the value from the original image.
    EXPECT_EQ((std::vector<uint8_t>(m.begin() + 121, m.begin() + 126)),
              (std::vector<uint8_t>{0x76, 0x3E, 0x01, 0x07, image[125]}));
    // The engineer password is stored as one digit per byte in bytes 2..5, and byte 6 holds their
    // checksum.
    EXPECT_EQ((std::vector<uint8_t>(m.begin() + 2, m.begin() + 7)),
              (std::vector<uint8_t>{1, 2, 3, 4, groupChecksum(&m[2], 4)}));
    // The bytes are non-negative, so a sum of 0 means a password without digits leaves bytes 7..10
    // all zero.
    EXPECT_EQ(m[7] + m[8] + m[9] + m[10], 0);
    // Byte 20 gets the digit count of the common code, and byte 21 that count's own checksum.
    EXPECT_EQ(m[20], 4);
    EXPECT_EQ(m[21], groupChecksum(&m[20], 1));
    // The common code digits start at byte 14. With four digits the checksum goes to byte 18,
    // right after them.
    EXPECT_EQ((std::vector<uint8_t>(m.begin() + 14, m.begin() + 18)),
              (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(m[18], groupChecksum(&m[14], 4));
    EXPECT_EQ(m[19], image[19]) << "a 4-digit code leaves byte 19 alone";
    // The chosen mode goes to byte 24 with its checksum at 25, the lock time to 26, and a disabled
    // flat callback writes 0 to 28.
    EXPECT_EQ(m[24], 1);
    EXPECT_EQ(m[25], groupChecksum(&m[24], 1));
    EXPECT_EQ(m[26], 9);
    EXPECT_EQ(m[28], 0);
    // Bytes 2..29 are written a second time from byte 63 on.
    EXPECT_TRUE(std::equal(m.begin() + 2, m.begin() + 30, m.begin() + 63));

    s.commonOpenCode = "98765";
    const ByteImage five = storeImage(image, contents);
    // A fifth digit takes byte 18, which pushes the checksum to byte 19.
    EXPECT_EQ(five[19], groupChecksum(&five[14], 5));
}

// A store writes key records flat by flat, following the order of the flats table, and only then
// the free records.
TEST(Ks700Store, KeysArePackedByFlatInFlatsTableOrder) {
    ByteImage image = newKs700Image();
    // Zeroed records are not free, so every record the store does not fill has to be freed by the
    // store itself.
    for (std::size_t k = 0; k < 768; ++k)
        std::fill_n(image.begin() + 1024 + 9 * k, 9, 0x00); // stale records, not free
    auto contents = loadImage(image, 0);
    auto& edit = editOf<Ks700Edit>(contents);
    for (auto& key : edit.keys)
        key = {};
    // Two keys belong to flat 5 and one to flat 2, spread over rows that are not next to each
    // other.
    edit.keys[10] = {romCode(1), 5, {}};
    edit.keys[20] = {romCode(2), 2, {}};
    edit.keys[30] = {romCode(3), 5, {}};
    // After the swap, flat 5 comes first in the table. Its keys from rows 10 and 30 therefore fill
    // records 0 and 1, and flat 2's key fills record 2.
    std::swap(edit.flats[0], edit.flats[4]); // flat 5 first
    // Row 1 is flat 2, so its code "0917" is stored as 0x17 at 260 and 0x09 at 261.
    edit.flats[1].code = "0917";
    // Row 2 is flat 3, and switching it off clears one more bit: 0xFF becomes 0xFB.
    edit.flats[2].switchedOff = true;
    const ByteImage m = storeImage(image, contents);
    auto flatOf = [&](int k) { return m[1024 + 9 * k + 1]; };
    EXPECT_EQ(flatOf(0), 5);
    EXPECT_EQ(flatOf(1), 5);
    EXPECT_EQ(flatOf(2), 2);
    // Record 1 holds the serial-3 key from row 30. Its first serial byte, right after the family
    // code at byte 2, is 3.
    EXPECT_EQ(m[1024 + 9 * 1 + 3], 3) << "least significant serial byte first";
    // A freed record gets 0xFF in its first three bytes. The rest stays as it was, here zero.
    EXPECT_EQ((std::vector<uint8_t>(m.begin() + 1024 + 27, m.begin() + 1024 + 36)),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}))
        << "free records keep their serial bytes";
    EXPECT_EQ(m[260], 0x17);
    EXPECT_EQ(m[261], 0x09);
    EXPECT_EQ(m[8159], 0xFB);

    // On reload the rows follow the records, so the flat 2 key written to record 2 comes back in
    // row 2.
    auto reloaded = loadImage(m, 0);
    EXPECT_EQ(reloaded.keyCount, 3);
    EXPECT_EQ(editOf<Ks700Edit>(reloaded).keys[2].key, romCode(2));
}

TEST(Ks700Store, RefusalsInTheStoresOrder) {
    const ByteImage image = newKs700Image();
    const auto loaded = loadImage(image, 0);
    struct Case {
        std::function<void(Ks700Edit&)> change;
        std::string message;
        StoreTarget target;
    };
    // Each case changes one thing in a fresh copy of the loaded contents. It names the message
    // expected and the place the error must point at.
    const Case cases[] = {
        {[](Ks700Edit& e) { e.settings.serialNumber = "1234"; }, "Некорректный Серийный номер",
         StoreTarget::none()},
        {[](Ks700Edit& e) { e.settings.commonOpenCode = "12"; }, "Короткий пароль",
         StoreTarget::at("cxMaskEditPassCRC")},
        {[](Ks700Edit& e) { e.settings.commonOpenCode = "123456"; }, "Длинный пароль",
         StoreTarget::at("cxMaskEditPassCRC")},
        {[](Ks700Edit& e) { e.settings.individualCodeMode = 3; }, "Range check error",
         StoreTarget::at("cxComboBoxIndividualOpenMode")},
        {[](Ks700Edit& e) { e.keys[3].flat = 101; }, "Плохой номер квартиры",
         StoreTarget::keysPage()},
        {[](Ks700Edit& e) { e.keys[3].key = romCode(1); }, "Нет номера квартиры",
         StoreTarget::keysPage()},
        {[](Ks700Edit& e) { e.flats[9].number = 0; }, "Некорректный номер квартиры",
         StoreTarget::flatsPage()},
        {[](Ks700Edit& e) { e.flats[9].code = "12a"; },
         "Некорректный индивидуальный код открывания", StoreTarget::flatsPage()},
        {[](Ks700Edit& e) {
             // Eight hex digits are refused, because a key must be a full 16-digit ROM code.
             e.keys[3] = {"12345678", 4, {}};
         },
         "Некорректная длина ключа", StoreTarget::keysPage()},
        {[](Ks700Edit& e) {
             // A zeroed CRC is refused, and the message names the CRC the bytes actually need.
             e.keys[3] = {"00" + romCode(1).substr(2), 4, {}};
         },
         "Некорректная CRC ключа " + romCode(1).substr(0, 2), StoreTarget::keysPage()},
        {[](Ks700Edit& e) {
             // The same flat listed twice writes its keys twice and runs out of records.
             for (auto& key : e.keys)
                 key = {romCode(9), 1, {}};
             // Every one of the 768 rows belongs to flat 1. Listed twice, flat 1 needs 1536
             // records, but there are only 768.
             e.flats[1].number = 1;
         },
         "Слишком много ключей", StoreTarget::keysPage()},
    };
    // Copying the loaded contents anew keeps one case's change from leaking into the next.
    for (const auto& c : cases) {
        auto contents = loaded;
        c.change(editOf<Ks700Edit>(contents));
        expectStoreError([&] { storeImage(image, contents); }, c.message, c.target);
    }
}

} // namespace
} // namespace tkm
