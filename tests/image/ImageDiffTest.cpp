#include "image/ImageDiff.h"
#include "TestImages.h"
#include "checksums/Checksums.h"
#include "image/ImageFactory.h"
#include "image/TextNumbers.h"

#include <gtest/gtest.h>

#include <functional>

namespace tkm {
namespace {

using test::editOf;
using test::expectAppError;

// A KS700 key: a ROM code with a right CRC, family 01.
std::string romCode(uint8_t serial) {
    uint8_t rom[7] = {0x01, serial, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::string text = hexText(oneWireCrc(std::span(rom, 7), 0, Crc8), 2);
    for (int i = 6; i >= 1; --i)
        text += hexText(rom[i], 2);
    return text + "01";
}

// `image` with `change` made by the editor's rules.
ByteImage edited(const ByteImage& image, const std::function<void(EditorContents&)>& change) {
    EditorContents contents = loadImage(image, 0);
    change(contents);
    return storeImage(image, contents);
}

std::vector<std::string> lines(const ImageComparison& comparison) {
    std::vector<std::string> out;
    for (const auto& difference : comparison.differences)
        out.push_back(describeDifference(difference));
    return out;
}

// The images each case starts from: a fresh one of its layout with known settings and a few
// keys in it.
ByteImage kbxBase() {
    return edited(newKbxImage(), [](EditorContents& c) {
        auto& edit = editOf<KbxEdit>(c);
        edit.settings.lockTime = 2;
        edit.settings.masterKey1Enabled = false;
        edit.keys[0].key = "11111111";
        edit.keys[1].key = "22222222";
    });
}
ByteImage mk513Base() {
    return edited(newCallPanelImage(4, "HU333"), [](EditorContents& c) {
        auto& edit = editOf<CallPanelEdit>(c);
        edit.settings.lockTime = 3;
        edit.settings.firstFlat = 1;
        edit.settings.commutatorAddressIncrement = 0;
        edit.flats[11].PF010 = "0012";
        edit.flats[11].PF020 = false;
        edit.keys[0].key = "111111"; // flat 1
        edit.keys[7].key = "222222"; // flat 2
    });
}
ByteImage ks700Base() {
    return edited(newKs700Image(), [](EditorContents& c) {
        auto& edit = editOf<Ks700Edit>(c);
        edit.settings.lockTime = 4;
        edit.flats[4].switchedOff = false;
        edit.flats[6].code = "";
        edit.keys[0] = {romCode(1), 3, {}};
    });
}

struct DiffCase {
    const char* name;
    ByteImage (*base)();
    std::function<void(EditorContents&)> change;
    std::vector<std::string> expected;
};

class ImageDiffCases : public testing::TestWithParam<DiffCase> {};

TEST_P(ImageDiffCases, ListsWhatTheEditorWouldShowChanged) {
    const DiffCase& c = GetParam();
    const ByteImage before = c.base();
    const ByteImage after = edited(before, c.change);
    const ImageComparison comparison = compareImages(before, after);
    EXPECT_EQ(comparison.format, recogniseFormat(before));
    EXPECT_EQ(lines(comparison), c.expected);
    // Backwards, every change turns round.
    const ImageComparison back = compareImages(after, before);
    ASSERT_EQ(back.differences.size(), comparison.differences.size());
    for (std::size_t i = 0; i < back.differences.size(); ++i) {
        EXPECT_EQ(back.differences[i].before, comparison.differences[i].after);
        EXPECT_EQ(back.differences[i].after, comparison.differences[i].before);
    }
}

const DiffCase diffCases[] = {
    {"nothing_changed", mk513Base, [](EditorContents&) {}, {}},
    {"kbx_settings_and_keys",
     kbxBase,
     [](EditorContents& c) {
         auto& edit = editOf<KbxEdit>(c);
         edit.settings.lockTime = 9;
         edit.settings.masterKey1Enabled = true;
         edit.keys[0].key = "";         // removed
         edit.keys[1].key = "2222AAAA"; // changed
         edit.keys[2].key = "0A1B2C3D"; // added
     },
     {"Настройки: cxCheckBox1 нет → да", "Настройки: cxSpinEditTime 2 → 9",
      "Ключи, строка 1: удалён 11111111", "Ключи, строка 2: изменён 22222222 → 2222AAAA",
      "Ключи, строка 3: добавлен 0A1B2C3D"}},
    {"call_panel_settings_flats_and_keys",
     mk513Base,
     [](EditorContents& c) {
         auto& edit = editOf<CallPanelEdit>(c);
         edit.settings.lockTime = 5;
         edit.flats[11].PF020 = true;
         edit.flats[11].PF010 = "0123";
         edit.keys[0].key = "";        // the only key of flat 1 removed
         edit.keys[7].key = "2222AA";  // flat 2's key changed
         edit.keys[84].key = "0A1B2C"; // added to flat 13
     },
     {"Настройки: LockTime 3 → 5", "Квартира 12: PF010 0012 → 0123", "Квартира 12: PF020 нет → да",
      "Ключи, строка 1: удалён 111111", "Ключи, строка 8: изменён 222222 → 2222AA",
      "Ключи, строка 85: добавлен 0A1B2C"}},
    // The first flat moves every call code and commutator column, and the keys' call codes;
    // none of those worked-out columns is a change of its own.
    {"call_panel_worked_out_columns_left_out",
     mk513Base,
     [](EditorContents& c) {
         auto& settings = editOf<CallPanelEdit>(c).settings;
         settings.firstFlat = 101;
         settings.commutatorAddressIncrement = 1;
     },
     {"Настройки: FirstFlat 1 → 101", "Настройки: CommutatorAddressAdd 0 → 1"}},
    {"ks700_settings_flats_and_keys",
     ks700Base,
     [](EditorContents& c) {
         auto& edit = editOf<Ks700Edit>(c);
         edit.settings.lockTime = 9;
         edit.flats[4].switchedOff = true;
         edit.flats[6].code = "1234";
         // Keys are kept by flat, in the flats' order: flat 4's key stays first.
         edit.keys[0].flat = 4;              // the flat of a key changed
         edit.keys[1] = {romCode(2), 5, {}}; // added, with its flat
     },
     {"Настройки: cxSpinEditDoorTime 4 → 9", "Квартира 5: Откл нет → да",
      "Квартира 7: Код «» → 1234", "Ключи, строка 1: № 3 → 4",
      "Ключи, строка 2: добавлен " + romCode(2), "Ключи, строка 2: № — → 5"}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, ImageDiffCases, testing::ValuesIn(diffCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ImageDiff, DifferencesCarryPageRowColumnAndTypedValues) {
    const ByteImage before = mk513Base();
    const ByteImage after = edited(before, [](EditorContents& c) {
        editOf<CallPanelEdit>(c).flats[11].PF020 = true;
        editOf<CallPanelEdit>(c).keys[84].key = "0A1B2C";
    });
    using Page = ImageDifference::Page;
    const std::vector<ImageDifference> expected{
        {Page::Flats, "", 12, "PF020", false, true},
        {Page::Keys, "", 85, "Ключ", std::string(), std::string("0A1B2C")},
    };
    EXPECT_EQ(compareImages(before, after).differences, expected);
}

TEST(ImageDiff, RefusesImagesOfAnotherLayoutOrModel) {
    const ByteImage mk510 = newCallPanelImage(1, "HA510");
    expectAppError([&] { compareImages(newKbxImage(), mk513Base()); },
                   "Образы разных форматов: KBX и MK513");
    expectAppError([&] { compareImages(mk510, newCallPanelImage(2, "HU310")); },
                   "Образы разных моделей: MK510 и MK610");
    // An image the editor cannot load is refused with the editor's own reason.
    EXPECT_THROW(compareImages(ByteImage(100), mk510), AppError);
}

TEST(ImageDiff, ModelOfAnImageByItsMarks) {
    EXPECT_EQ(imageModel(newKbxImage()), "KBX");
    EXPECT_EQ(imageModel(newCallPanelImage(3, "HU310")), "MK620");
    EXPECT_EQ(imageModel(newKs700Image()), "KS700");
    EXPECT_EQ(imageModel(ByteImage(8192, 0xFF)), "");
    ByteImage shorter = newKbxImage();
    shorter.pop_back();
    EXPECT_EQ(imageModel(shorter), "");
    // The program identifier too, known to the editor or not.
    EXPECT_EQ(imageProgramCode(newCallPanelImage(3, "HU310")), "HU310");
    EXPECT_EQ(imageProgramCode(newCallPanelImage(4, "HU999")), "HU999");
    EXPECT_EQ(imageProgramCode(newKbxImage()), "");
}

} // namespace
} // namespace tkm
