/*
 * Tests the KBX layout through the editor's round trip. loadImage turns the 8192-byte image into
 * header settings and a 1785-row keys table. The caller edits that table, and storeImage writes it
 * back over the image it was loaded from. A reload then shows what survived. Byte 0 of pages 1 to
 * 255 flags which of their seven 4-byte key slots are empty, and byte 31 of every page is its
 * CRC8. Refused edits name the field or key cell they came from.
 */
#include "TestImages.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"

#include "checksums/Checksums.h"

#include <gtest/gtest.h>

namespace tkm {
namespace {

using test::editOf;
using test::expectStoreError;

// No empty-slot flag is set in a zero image, so all 1785 slots count as keys.
TEST(KbxLoad, ZeroImageHoldsZeroKeysInEverySlot) {
    auto contents = loadImage(ByteImage(8192, 0), 0);
    ASSERT_EQ(contents.format(), ImageFormat::Kbx);
    EXPECT_EQ(contents.caption, "Редактирование параметров БЭКУ\\KBX");
    const auto& edit = editOf<KbxEdit>(contents);
    EXPECT_EQ(edit.settings.command, 0);
    EXPECT_TRUE(edit.settings.masterKey1Enabled); // bit clear: master key in use
    EXPECT_EQ(edit.settings.keyDigits, 4);
    ASSERT_EQ(edit.keys.size(), 1785u);
    EXPECT_EQ(edit.keys.front().key, "00000000");
    EXPECT_FALSE(edit.keys.front().flat);
    EXPECT_EQ(contents.keyCount, 1785);
    EXPECT_EQ(contents.keyCountText(), "Всего ключей 1785");
}

TEST(KbxLoad, HeaderFieldsAndEmptySlots) {
    ByteImage image = newKbxImage();
    image[0] = 7; // any command of 2 or more shows "Запрет"
    // The password is stored low byte first: bytes 78 56 34 12 read back as "12345678".
    image[2] = 0x78, image[3] = 0x56, image[4] = 0x34, image[5] = 0x12;
    // A set bit unticks a master key: in 0xF5, bit 0 turns off key 1, bit 1 (clear) keeps key 2,
    // and bit 2 turns off key 3.
    image[22] = 0xF5; // master keys 1 and 3 unticked
    image[24] = 0x0D;
    // Page p holds slots 7(p-1) to 7(p-1)+6, so page 2 holds keys[7] at bytes 2..5 and keys[8] at
    // bytes 6..9, with flag bit 1 belonging to keys[8].
    uint8_t* page = image.data() + 32 * 2;
    page[0] = 0x80 | 0x02; // slot 2 marked empty; top bit belongs to the device
    page[2] = 0x44, page[3] = 0x33, page[4] = 0x22, page[5] = 0x11;
    page[6] = 0x01, page[7] = 0, page[8] = 0, page[9] = 0; // a key, but marked empty
    // Both pages' checks are rebuilt, so loading sees only the intended field changes.
    for (uint8_t* changed : {image.data(), page})
        changed[31] = static_cast<uint8_t>(oneWireCrc(std::span(changed, 31), 0, Crc8));
    auto contents = loadImage(image, 0);
    const auto& edit = editOf<KbxEdit>(contents);
    EXPECT_EQ(edit.settings.command, 2);
    EXPECT_EQ(edit.settings.password, "12345678");
    EXPECT_FALSE(edit.settings.masterKey1Enabled);
    EXPECT_TRUE(edit.settings.masterKey2Enabled);
    EXPECT_FALSE(edit.settings.masterKey3Enabled);
    EXPECT_TRUE(edit.settings.ds1996IsMasterKey);
    EXPECT_FALSE(edit.settings.manualKeyAddingDisabled);
    EXPECT_TRUE(edit.settings.writeWithoutPasswordCheck);
    EXPECT_EQ(edit.settings.keyDigits, 3);
    EXPECT_EQ(edit.keys[7].key, "11223344");
    EXPECT_EQ(edit.keys[8].key, "");
    // The flagged slot's bytes are ignored, so only keys[7] is counted.
    EXPECT_EQ(contents.keyCount, 1);
}

// Storing unchanged contents reproduces the image byte for byte, and storing again changes
// nothing.
TEST(KbxStore, NewImageStoresUnchangedAndTwiceTheSame) {
    const ByteImage image = newKbxImage();
    const auto contents = loadImage(image, 0);
    const ByteImage once = storeImage(image, contents);
    EXPECT_EQ(once, image);
    EXPECT_EQ(storeImage(once, loadImage(once, 0)), once);
}

TEST(KbxStore, WritesSettingsAndKeysBack) {
    const ByteImage image = newKbxImage();
    auto contents = loadImage(image, 0);
    auto& edit = editOf<KbxEdit>(contents);
    edit.settings.command = 1;
    edit.settings.masterKey2 = "A1B2C3D4";
    edit.settings.masterKey4Enabled = false;
    edit.settings.lockTime = 200;
    edit.settings.manualKeyAddingDisabled = true;
    edit.settings.keyDigits = 3;
    edit.keys[0].key = "0C00001A2B3C4D00"; // whole ROM code: low four serial bytes
    edit.keys[1].key = "ABCDEF";           // six digits: zero top byte
    edit.keys[2].key = "12345678";
    const ByteImage stored = storeImage(image, contents);
    EXPECT_EQ(stored[0], 1);
    // Master key 2 is stored low byte first at bytes 10 to 13.
    EXPECT_EQ(stored[10], 0xD4);
    EXPECT_EQ(stored[13], 0xA1);
    // Only bit 3 is set, since master key 4 alone is unticked.
    EXPECT_EQ(stored[22], 0x08);
    EXPECT_EQ(stored[23], 200);
    EXPECT_EQ(stored[24], 0x0A);
    const uint8_t* page = stored.data() + 32;
    EXPECT_EQ(page[0], 0x78); // slots 4..7 still empty
    // A page whose byte 31 is the CRC8 of bytes 0..30 gives a CRC8 of zero over all 32 bytes.
    EXPECT_EQ(oneWireCrc(std::span(page, 32), 0, Crc8), 0);

    auto reloaded = loadImage(stored, 0);
    const auto& again = editOf<KbxEdit>(reloaded);
    // The keys are rewritten to eight digits on reload, but the settings must come back equal.
    EXPECT_EQ(again.settings, edit.settings) << "settings survive a store";
    EXPECT_EQ(again.keys[0].key, "1A2B3C4D");
    EXPECT_EQ(again.keys[1].key, "00ABCDEF");
    EXPECT_EQ(again.keys[2].key, "12345678");
    EXPECT_EQ(reloaded.keyCount, 3);
}

TEST(KbxStore, AnEmptiedKeyIsErasedAndMarkedEmpty) {
    ByteImage image = newKbxImage();
    auto contents = loadImage(image, 0);
    editOf<KbxEdit>(contents).keys[8].key = "01020304";
    image = storeImage(image, contents);
    contents = loadImage(image, 0);
    editOf<KbxEdit>(contents).keys[8].key.clear();
    const ByteImage stored = storeImage(image, contents);
    // keys[8] lives on page 2 (bytes 64..95) as its second slot: flag bit 0x02 is set again and
    // its first stored byte becomes 0xFF.
    EXPECT_EQ(stored[64] & 0x02, 0x02);
    EXPECT_EQ(stored[64 + 6], 0xFF);
    EXPECT_EQ(loadImage(stored, 0).keyCount, 0);
}

TEST(KbxStore, RefusalsPointAtTheirPlace) {
    const ByteImage image = newKbxImage();
    const auto loaded = loadImage(image, 0);
    struct Case {
        std::function<void(KbxEdit&)> change;
        std::string message;
        StoreTarget target;
    };
    const Case cases[] = {
        {[](KbxEdit& e) { e.keys[100].key = "12345"; }, "Плохая длина ключа",
         StoreTarget::keysPage()},
        {[](KbxEdit& e) { e.keys[3].key = "1234567G"; },
         "'1234567G' не является шестнадцатеричным числом", StoreTarget::keysPage()},
        {[](KbxEdit& e) { e.settings.masterKey3 = ""; }, "'' не является шестнадцатеричным числом",
         StoreTarget::at("cxMaskEdit3")},
        {[](KbxEdit& e) { e.settings.keyDigits = 5; }, "Range check error",
         StoreTarget::at("cxSpinEditKeyLen")},
        {[](KbxEdit& e) { e.keys.pop_back(); }, "Таблица ключей должна содержать 1785 строк",
         StoreTarget::keysPage()},
        // FFFFFFFF marks a free slot: such a key would read back as none.
        {[](KbxEdit& e) { e.keys[20].key = "ffffffff"; }, "Такой ключ не запишется в контроллер",
         StoreTarget::keyCell(20, "Ключ")},
        {[](KbxEdit& e) { e.keys[21].key = "01FFFFFFFFFFFF5A"; },
         "Такой ключ не запишется в контроллер", StoreTarget::keyCell(21, "Ключ")},
    };
    for (const auto& c : cases) {
        // Each case starts from its own copy, so one case's edit never carries into the next.
        auto contents = loaded;
        c.change(editOf<KbxEdit>(contents));
        expectStoreError([&] { storeImage(image, contents); }, c.message, c.target);
    }
}

} // namespace
} // namespace tkm
