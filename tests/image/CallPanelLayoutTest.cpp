/*
 * These tests check how call-panel images are loaded into a CallPanelEdit and stored back.
 * loadImage checks the length, product code and program code, then yields a caption, settings,
 * flat rows, key rows and warnings in the order it met them. storeImage writes an edit over a
 * given image, or throws a StoreError with a target at the first value it refuses. panelImage and
 * payloadOf put an image into payload order so a test can patch or read payload offsets. Each flat
 * has a 26-byte record from payload 96: five bytes, then seven 3-byte key slots.
 */
#include "TestImages.h"
#include "image/CallCodes.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/Pages.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

using test::editOf;
using test::expectAppError;
using test::expectStoreError;

// A call-panel image whose payload `change` has adjusted.
ByteImage panelImage(int productCode, const std::string& programCode,
                     const std::function<void(ByteImage& payload)>& change = {}) {
    // The image is put into payload order, patched, and then turned back into pages, so change
    // writes at payload offsets.
    ByteImage image = newCallPanelImage(productCode, programCode);
    payloadFromPages(image);
    if (change)
        change(image);
    pagesFromPayload(image);
    return image;
}

// The image is taken by value, and the copy is returned in payload order, so stored bytes can be
// read by payload offset.
ByteImage payloadOf(ByteImage image) {
    payloadFromPages(image);
    return image;
}

TEST(CallPanelLoad, NewMk513Image) {
    // Model 4 with HU333 has 300 flats with seven key rows each, 2100 in all, every one of them
    // empty, and a read-only registration number that begins with product digit 4.
    auto contents = loadImage(newCallPanelImage(4, "HU333"), 0);
    ASSERT_EQ(contents.format(), ImageFormat::CallPanel);
    EXPECT_EQ(contents.caption, "Редактирование параметров MK513 версии HU333");
    EXPECT_EQ(contents.programVersion, 819);
    EXPECT_TRUE(contents.warnings.empty());
    const auto& edit = editOf<CallPanelEdit>(contents);
    EXPECT_EQ(edit.settings.registrationNumber, "401000000");
    EXPECT_TRUE(edit.regNumberReadOnly);
    EXPECT_EQ(edit.settings.programCode, "HU333");
    EXPECT_EQ(edit.settings.lockTime, 3);
    EXPECT_EQ(edit.settings.dallasFilter, 2);
    EXPECT_TRUE(edit.enabled.at("WalkThrough"));
    EXPECT_FALSE(edit.enabled.at("PanelSoundEnabled"));
    EXPECT_EQ(edit.firstFlatLabel, "Начальный сквозной код вызова");
    ASSERT_EQ(edit.flats.size(), 300u);
    ASSERT_EQ(edit.keys.size(), 2100u);
    EXPECT_EQ(edit.keys[2099].flat, 300);
    EXPECT_EQ(edit.keys[2099].key, "");
    EXPECT_EQ(contents.keyCount, 0);
}

TEST(CallPanelLoad, EveryModelStoresItsNewImageUnchanged) {
    // For codes 1..4 the flat count comes from findPanelModel, a new image stores back byte for
    // byte, and a second load and store gives the same bytes.
    for (int code = 1; code <= 4; ++code) {
        const ByteImage image = newCallPanelImage(code, "HU40_");
        const auto contents = loadImage(image, 0);
        EXPECT_EQ(std::get<CallPanelEdit>(contents.edit).flats.size(),
                  static_cast<std::size_t>(findPanelModel(code)->flats));
        const ByteImage stored = storeImage(image, contents);
        EXPECT_EQ(stored, image) << code;
        EXPECT_EQ(storeImage(stored, loadImage(stored, 0)), stored) << code;
    }
}

TEST(CallPanelLoad, RegistrationGroupAndProductCode) {
    // Bytes 0..2 hold 123456 low pair first and byte 3 holds the group. The number reads as
    // product digit, group, then 123456. Group 0x13 gives 113123456 with a warning and an editable
    // field, 0x1A is not BCD and reads as 00, and 0x12 is accepted and read-only.
    auto load = [](uint8_t group) {
        return loadImage(
            panelImage(1, "HU40_",
                       [&](ByteImage& p) { p[0] = 0x56, p[1] = 0x34, p[2] = 0x12, p[3] = group; }),
            0);
    };
    auto bad = load(0x13);
    EXPECT_EQ(editOf<CallPanelEdit>(bad).settings.registrationNumber, "113123456");
    EXPECT_FALSE(editOf<CallPanelEdit>(bad).regNumberReadOnly);
    ASSERT_EQ(bad.warnings.size(), 1u);
    EXPECT_EQ(bad.warnings[0], (LoadWarning{"Ошибка", "Некорректный серийный номер"}));
    auto noBcd = load(0x1A);
    EXPECT_EQ(editOf<CallPanelEdit>(noBcd).settings.registrationNumber, "100123456");
    auto good = load(0x12);
    EXPECT_TRUE(editOf<CallPanelEdit>(good).regNumberReadOnly);
    EXPECT_TRUE(good.warnings.empty());

    // A product byte of 5 or 0 is unknown and shown as two hex digits. An unknown program code, a
    // length of 32704 and an all-0xFF 8192-byte image are each refused at load.
    expectAppError([] { loadImage(panelImage(1, "HU40_", [](ByteImage& p) { p[4] = 5; }), 0); },
                   "Неизвестный код изделия (05)");
    expectAppError([] { loadImage(panelImage(1, "HU40_", [](ByteImage& p) { p[4] = 0; }), 0); },
                   "Неизвестный код изделия (00)");
    expectAppError([] { loadImage(newCallPanelImage(2, "HU999"), 0); },
                   "Неизвестный идентификатор кода программы HU999");
    expectAppError([] { loadImage(ByteImage(32704, 0), 0); },
                   "Некорректная длина данных КФ = 32704");
    expectAppError([] { loadImage(ByteImage(8192, 0xFF), 0); }, "Неизвестный формат");
}

// Byte 10 holds the lock time in its low nibble and flags in its high one, so 0xF0 gives lock time
// 0, which brings a warning, and sets all four flags.
TEST(CallPanelLoad, WarningsComeInLoadOrderAndValuesAreNormalised) {
    const auto contents = loadImage(panelImage(1, "HU40_",
                                               [](ByteImage& p) {
                                                   p[3] = 0x00;  // no group
                                                   p[10] = 0xF0; // lock time 0
                                                   p[11] = 0xFF; // filter 31 -> 22
                                                   p[14] = 12, p[15] = 4, p[16] = 2, p[17] = 15;
                                                   p[12] = 0xD0, p[13] = 0x07; // 2000
                                                   p[18] = 5;                  // concierge
                                                   p[20] = 0xD0, p[21] = 0x07; // dispatcher
                                                   p[94] = 40;
                                                   p[95] = 0xA7;
                                               }),
                                    0);
    const std::vector<LoadWarning> expected{
        {"Ошибка", "Некорректный серийный номер"},
        {"0", "Некорректное время открывания замка"},
        {"(#0)=12(#3)=15", "Некорректный общий код открывания двери"},
        {"2000", "Некорректный номер первой квартиры в подъезде"},
        {"5", "Некорректный номер консьержа"},
    };
    EXPECT_EQ(contents.warnings, expected) << "the dispatcher 2000 is the first flat";
    const auto& s = std::get<CallPanelEdit>(contents.edit).settings;
    EXPECT_EQ(s.lockTime, 0);
    EXPECT_TRUE(s.panelSoundEnabled && s.openDoorSoundDisabled && s.individualCodeEnabled &&
                s.commonOpenCodeEnabled);
    // The top five bits of byte 11 pack the filters as dallas*9 + tm08*3 + metacom. For 0xFF those
    // bits are 31, which is out of range, and the load takes 22 = 2*9 + 1*3 + 1.
    EXPECT_EQ(s.metacomFilter, 1);
    EXPECT_EQ(s.tm08Filter, 1);
    EXPECT_EQ(s.dallasFilter, 2);
    EXPECT_TRUE(s.walkThroughNumbering && s.autoAddKeysDisabled);
    // The common-code digits are read from byte 17 down to byte 14: 15 and 12 are skipped as bad
    // digits, 2 and 4 remain, and the result is padded to 0024.
    EXPECT_EQ(s.commonOpenCode, "0024");
    // Loudness 40 loads as 32, and byte 95 of 0xA7 gives increment 7 from its low nibble.
    EXPECT_EQ(s.loudness, 32);
    EXPECT_EQ(s.commutatorAddressIncrement, 7);
}

// Read from byte 17 down, the digits are 4, then 10, which is skipped and gives a warning titled
// by its index 2, then 2 and 1, so the code is 0421.
TEST(CallPanelLoad, CommonCodeSkipsBadDigits) {
    const auto contents = loadImage(
        panelImage(1, "HU40_", [](ByteImage& p) { p[14] = 1, p[15] = 2, p[16] = 10, p[17] = 4; }),
        0);
    ASSERT_EQ(contents.warnings.size(), 1u);
    EXPECT_EQ(contents.warnings[0].title, "(#2)=10");
    EXPECT_EQ(std::get<CallPanelEdit>(contents.edit).settings.commonOpenCode, "0421");
}

TEST(CallPanelLoad, FlatsAndCallCodesByModel) {
    auto mk620 = loadImage(newCallPanelImage(3, "HU40_"), 0);
    const auto& e620 = editOf<CallPanelEdit>(mk620);
    ASSERT_EQ(e620.flats.size(), 21u);
    EXPECT_EQ(e620.keys.size(), 147u);
    // On an MK620 the 21st flat has no commutator output, shown as -1.
    EXPECT_EQ(e620.flats[20].commutatorOutput, -1);
    EXPECT_EQ(e620.flats[12].commutatorOutput, 13); // c = 13: units 3, odd tens add 10
    EXPECT_EQ(e620.flats[12].commutatorNumber, 0);

    // Flat 3's PF010 keeps its low digits 1234 in bytes 0..1 and its top digit 5 in the low nibble
    // of byte 2. The high bits 0xA0 of byte 2 set PF020 and PF040, and bit 0x80 of byte 45 is flat
    // 3's PF060. First flat 101 gives flat 3 call code 103.
    const auto mk610 = panelImage(2, "HU40_", [](ByteImage& p) {
        uint8_t* record = p.data() + 96 + 26 * 2; // flat 3
        record[0] = 0x34, record[1] = 0x12, record[2] = 0xA5;
        p[45] = 0x80; // PF060 of flat 3
        p[12] = 101;
        p[95] = 2;
    });
    auto e610 = loadImage(mk610, 0);
    const auto& flat3 = editOf<CallPanelEdit>(e610).flats[2];
    EXPECT_EQ(flat3.PF010, "51234");
    EXPECT_TRUE(flat3.PF020 && flat3.PF040 && !flat3.PF030 && !flat3.PF050);
    EXPECT_TRUE(flat3.PF060);
    EXPECT_EQ(flat3.callCode, 103);
    EXPECT_EQ(flat3.commutatorNumber, 2);
    EXPECT_EQ(flat3.commutatorOutput, 3);
    EXPECT_EQ(editOf<CallPanelEdit>(e610).flats[99].commutatorNumber, 2);
    // Storing the loaded edit over its own image gives the same bytes back.
    EXPECT_EQ(storeImage(mk610, e610), mk610);

    // MK513 with firmware 819 takes the call code from PF010 read as decimal.
    const auto mk513 = panelImage(4, "HU333", [](ByteImage& p) {
        p[96] = 0x23, p[97] = 0x01;        // flat 1: 0123
        p[96 + 26] = 0x0A, p[97 + 26] = 0; // flat 2: 000A
        uint8_t* record = p.data() + 96 + 26 * 4;
        record[5] = 0x56, record[6] = 0x34, record[7] = 0x12; // a key of flat 5
    });
    // Flat 2's 000A is not a decimal number and gives call code 0, as does untouched flat 3. The
    // key in flat 5's slot 1 is row 4*7 = 28 and the only key counted.
    auto e513 = loadImage(mk513, 0);
    const auto& edit = editOf<CallPanelEdit>(e513);
    EXPECT_EQ(edit.flats[0].callCode, 123);
    EXPECT_EQ(edit.flats[1].callCode, 0);
    EXPECT_EQ(edit.flats[2].callCode, 0);
    EXPECT_EQ(edit.keys[28], (KeyRow{"123456", 5, 0}));
    EXPECT_EQ(e513.keyCount, 1);
    // With HU40_ on the same model, flat 2 gets call code 2 even though its PF010 was not set.
    auto other = loadImage(panelImage(4, "HU40_"), 0);
    EXPECT_EQ(editOf<CallPanelEdit>(other).flats[1].callCode, 2);
}

TEST(CallPanelStore, SettingsReachTheirBytes) {
    const ByteImage image = newCallPanelImage(4, "HU333");
    auto contents = loadImage(image, 0);
    auto& s = editOf<CallPanelEdit>(contents).settings;
    s.registrationNumber = "407123456";
    s.lockTime = 9;
    s.panelSoundEnabled = false;
    s.openDoorSoundDisabled = true;
    s.commonOpenCode = "42";
    s.firstFlat = 1999;
    s.conciergeNumber = 2000;
    s.dispatcherNumber = 65535;
    s.loudness = 5;
    s.walkThroughNumbering = true;
    s.metacomFilter = 2, s.tm08Filter = 0, s.dallasFilter = 1;
    s.commutatorAddressIncrement = 15;
    // Registration 407123456 goes to bytes 0..4 as 56 34 12, group 07 and product 4. Common code
    // 42 is written last digit first, as 2,4,0,0. Byte 11 holds walk-through bit 2 plus (1*9 + 0*3
    // + 2) = 11 shifted left by 3.
    const ByteImage p = payloadOf(storeImage(image, contents));
    EXPECT_EQ((std::vector<uint8_t>(p.begin(), p.begin() + 5)),
              (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x07, 4}));
    EXPECT_EQ(p[10], 0x09 | 0x20 | 0x80);
    EXPECT_EQ((std::vector<uint8_t>(p.begin() + 14, p.begin() + 18)),
              (std::vector<uint8_t>{2, 4, 0, 0}));
    EXPECT_EQ(p[12] | p[13] << 8, 1999);
    EXPECT_EQ(p[18] | p[19] << 8, 2000);
    EXPECT_EQ(p[20] | p[21] << 8, 65535);
    EXPECT_EQ(p[94], 5);
    EXPECT_EQ(p[11], 2 | (9 * 1 + 0 + 2) << 3);
    EXPECT_EQ(p[95], 15);
}

// A lock time the nibble cannot hold keeps the old nibble 5. 0x15 becomes 0x45 because
// panelSoundEnabled false clears 0x10 and individualCodeEnabled sets 0x40.
TEST(CallPanelStore, LockTimeOutsideOneToNineKeepsTheOldBits) {
    const ByteImage image = panelImage(1, "HU40_", [](ByteImage& p) { p[10] = 0x15; });
    auto contents = loadImage(image, 0);
    auto& s = editOf<CallPanelEdit>(contents).settings;
    for (int lockTime : {0, 12}) {
        s.lockTime = lockTime;
        s.panelSoundEnabled = false;
        s.individualCodeEnabled = true;
        EXPECT_EQ(payloadOf(storeImage(image, contents))[10], 0x45) << lockTime;
    }
}

TEST(CallPanelStore, LoudnessAboveTheScaleIsWrittenAsShown) {
    const ByteImage image = panelImage(1, "HU40_", [](ByteImage& p) { p[94] = 40; });
    // Loudness 40 loads as 32 and is written back as 32.
    EXPECT_EQ(payloadOf(storeImage(image, loadImage(image, 0)))[94], 32);
}

TEST(CallPanelStore, FlatsAndKeys) {
    const ByteImage image = newCallPanelImage(2, "HU40_"); // MK610: PF060 in the table
    auto contents = loadImage(image, 0);
    auto& edit = editOf<CallPanelEdit>(contents);
    auto& flat = edit.flats[4]; // flat 5
    flat.PF010 = "FABCD";
    flat.PF030 = true;
    flat.PF060 = true;
    flat.individualCode = "1234";
    // Flat 5's own rows are 28..34 in table order. Row 28 moves to flat 6, so flat 5 holds rows
    // 29..34 plus row 38: rows 29..33 are empty and leave five slots at 0xFF, then rows 34 and 38
    // fill the last two slots.
    edit.keys[4 * 7].flat = 6;                          // a row of flat 5 moved to flat 6
    edit.keys[5 * 7 + 3] = {"0C0000ABCDEF0001", 5, {}}; // and one of flat 6 to flat 5
    edit.keys[4 * 7 + 6] = {"99AABBCC", 5, {}};
    const ByteImage p = payloadOf(storeImage(image, contents));
    const uint8_t* record = p.data() + 96 + 26 * 4;
    EXPECT_EQ(record[0], 0xCD);
    EXPECT_EQ(record[1], 0xAB);
    // For PF010 FABCD, ABCD goes in bytes 0..1 and the top digit F in the low nibble of byte 2,
    // together with 0x40 for PF030.
    EXPECT_EQ(record[2], 0x40 | 0x0F);
    EXPECT_EQ(p[44 + 2], 0x80);
    EXPECT_EQ(record[3] | record[4] << 8, 0x1234);
    // Keys of a flat fill its slots in table order: five empty rows, then the two keys.
    EXPECT_EQ((std::vector<uint8_t>(record + 5, record + 20)), std::vector<uint8_t>(15, 0xFF));
    // Each key keeps three bytes, low pair first: 99AABBCC gives CC BB AA, and the ROM code
    // 0C0000ABCDEF0001 gives 00 EF CD.
    EXPECT_EQ((std::vector<uint8_t>(record + 20, record + 26)),
              (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 0x00, 0xEF, 0xCD}));
}

TEST(CallPanelStore, RefusalsInTheStoresOrder) {
    const ByteImage image = newCallPanelImage(1, "HU40_");
    const auto loaded = loadImage(image, 0);
    struct Case {
        std::function<void(CallPanelEdit&)> change;
        std::string message;
        StoreTarget target;
    };
    const Case cases[] = {
        {[](CallPanelEdit& e) { e.settings.registrationNumber = "113123456"; },
         "Введите корректный серийный номер", StoreTarget::none()},
        {[](CallPanelEdit& e) { e.settings.registrationNumber = "1-1123456"; },
         "'-1123456' не является шестнадцатеричным числом", StoreTarget::at("RegNumber")},
        {[](CallPanelEdit& e) { e.settings.productCode = 2; }, "Код изделия не изменяется",
         StoreTarget::at("ProductCode")},
        {[](CallPanelEdit& e) { e.settings.loudness = 33; }, "Range check error",
         StoreTarget::at("Loudness")},
        // Two bytes hold 0..65535: 65536 would be written as 0.
        {[](CallPanelEdit& e) { e.settings.dispatcherNumber = 65536; }, "Range check error",
         StoreTarget::at("DispatcherNumber")},
        {[](CallPanelEdit& e) { e.settings.firstFlat = 2147483647; }, "Range check error",
         StoreTarget::at("FirstFlat")},
        {[](CallPanelEdit& e) { e.settings.commonOpenCode = "12a4"; }, "Range check error",
         StoreTarget::at("CommonOpenCode")},
        {[](CallPanelEdit& e) { e.keys[0].flat = 201; }, "Плохой номер квартиры",
         StoreTarget::keysPage()},
        {[](CallPanelEdit& e) { e.keys[0].flat.reset(); }, "Плохой номер квартиры",
         StoreTarget::keysPage()},
        {[](CallPanelEdit& e) { e.flats[3].number = 0; }, "Некорректный номер",
         StoreTarget::flatsPage()},
        {[](CallPanelEdit& e) { e.flats[3].PF010 = "12G4"; },
         "'12G4' не является шестнадцатеричным числом", StoreTarget::flatsPage()},
        {[](CallPanelEdit& e) { e.flats[3].individualCode = "12345"; },
         "'12345' не является шестнадцатеричным числом", StoreTarget::flatsPage()},
        // The MK510 keeps PF010 in 16 bits; five digits beyond FFFF would lose the top one.
        {[](CallPanelEdit& e) { e.flats[3].PF010 = "99999"; },
         "Значение 99999 не помещается в поле: в нём не больше FFFF",
         StoreTarget::flatCell(3, "PF010")},
        {[](CallPanelEdit& e) { e.keys[7].flat = 1; }, "Слишком много ключей на квартиру",
         StoreTarget::keysPage()},
        {[](CallPanelEdit& e) { e.keys[3].key = "000000"; }, "Такой ключ не запишется в домофон",
         StoreTarget::keysPage()},
        // All ones is the mark of a free slot: the key would come back as none.
        {[](CallPanelEdit& e) { e.keys[3].key = "FFFFFFFFFFFFFFFF"; },
         "Такой ключ не запишется в домофон", StoreTarget::keyCell(3, "Ключ")},
        {[](CallPanelEdit& e) { e.keys[8].key = "ffffff"; }, "Такой ключ не запишется в домофон",
         StoreTarget::keyCell(8, "Ключ")},
        {[](CallPanelEdit& e) { e.keys[3].key = "12345"; }, "Плохая длина ключа",
         StoreTarget::keysPage()},
        // The first failure wins: a bad key row is found before a bad flat number.
        {[](CallPanelEdit& e) {
             e.flats[0].number = 0;
             e.keys[10].flat = 0;
         },
         "Плохой номер квартиры", StoreTarget::keysPage()},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the loaded contents, so only that case's change is
        // seen.
        auto contents = loaded;
        c.change(editOf<CallPanelEdit>(contents));
        expectStoreError([&] { storeImage(image, contents); }, c.message, c.target);
    }
}

TEST(CallPanelStore, FiveDigitsOfPf010FitTheModelsThatHoldThem) {
    // The MK610 and MK620 take five digits, and the MK510 takes 0FFFF because that fits 16 bits.
    // Values are compared as numbers, so leading zeros on reload do not matter.
    for (const auto& [code, pf010] : {std::pair{2, "ABCDE"}, {3, "0FFFF"}, {1, "0FFFF"}}) {
        const ByteImage image = newCallPanelImage(code, "HU40_");
        auto contents = loadImage(image, 0);
        editOf<CallPanelEdit>(contents).flats[0].PF010 = pf010;
        auto back = loadImage(storeImage(image, contents), 0);
        EXPECT_EQ(std::stoul(editOf<CallPanelEdit>(back).flats[0].PF010, nullptr, 16),
                  std::stoul(pf010, nullptr, 16))
            << code;
    }
}

TEST(CallCodes, AFirstFlatBeyondTheSpinRangeCannotOverflow) {
    // The columns are shown before the store refuses such a value; they must not wrap.
    const CallCode code = computeCallCode(1, 0, 2147483647, 15, 200, "0");
    EXPECT_EQ(code.callCode, 2147483647);
    // The output is worked out in 64 bits: (2147483647 + 199) % 100 = 46.
    EXPECT_EQ(code.commutatorOutput, int((2147483647LL + 199) % 100));
    EXPECT_EQ(computeCallCode(3, 0, -2147483647 - 1, 0, 1, "0").callCode, -2147483647 - 1);
}

TEST(CallPanelStore, FirmwareIdentifierInTheWorkingCopyReachesTheImage) {
    ByteImage workingCopy = newCallPanelImage(4, "HU40_");
    const auto contents = loadImage(workingCopy, 0);
    const uint8_t glyphs[5] = {0x4F, 0x4F, 0x4F, 0x3E, 0x76}; // "HU333" right to left
    // The identifier is set in the working copy after loading, so the stored image takes it from
    // the working copy and not from the loaded contents.
    setProgramIdentifier(workingCopy, std::span<const uint8_t, 5>(glyphs));
    const ByteImage stored = storeImage(workingCopy, contents);
    EXPECT_EQ(std::get<CallPanelEdit>(loadImage(stored, 0).edit).settings.programCode, "HU333");
}

} // namespace
} // namespace tkm
