// Finding a key in images of every layout. The expected rows are written out per case and
// checked once more against the keys table the editor loads from the same image.

#include "image/KeyMatcher.h"
#include "TestImages.h"
#include "checksums/Checksums.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/Pages.h"
#include "image/RomIdKey.h"
#include "image/TextNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>

namespace tkm {

// gtest prints a failing KeyRowMatch with this; an absent flat shows as "-".
void PrintTo(const KeyRowMatch& match, std::ostream* out) {
    *out << "row " << match.row << " flat " << (match.flat ? std::to_string(*match.flat) : "-");
}

namespace {

using test::mutate;
using test::withKeys;

// A ROM id text with a right CRC: family 0x01, serial number 0000A1123456.
std::string touchedRomId() {
    // The ROM bytes start with the family code; the text is written CRC first, then serial bytes 6
    // down to 1, then the family code, which gives the 16-digit form "xx0000A112345601".
    const uint8_t rom[7] = {0x01, 0x56, 0x34, 0x12, 0xA1, 0x00, 0x00};
    const auto crc = static_cast<uint8_t>(oneWireCrc(std::span(rom, 7), 0, Crc8));
    std::string text = hexText(crc, 2);
    for (int i = 6; i >= 1; --i)
        text += hexText(rom[i], 2);
    return text + "01";
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The rows of the keys table the editor shows for `image` that hold `typed`.
std::optional<std::vector<KeyRowMatch>> editorRows(const ByteImage& image,
                                                   const std::string& typed) {
    EditorContents contents;
    try {
        contents = loadImage(image, 0);
    } catch (const AppError&) {
        return std::nullopt;
    }
    // keyFromRomId cuts the typed text to what this layout stores, and both sides are upper-cased,
    // so the match ignores case.
    const std::string wanted = upper(keyFromRomId(contents.format(), typed));
    std::vector<KeyRowMatch> rows;
    std::visit(
        [&](const auto& edit) {
            // Rows are numbered from 1, and empty rows are skipped.
            for (std::size_t i = 0; i < edit.keys.size(); ++i)
                if (!edit.keys[i].key.empty() && upper(edit.keys[i].key) == wanted)
                    rows.push_back({static_cast<int>(i) + 1, edit.keys[i].flat});
        },
        contents.edit);
    return rows;
}

std::optional<std::vector<KeyRowMatch>> matcherRows(const ByteImage& image,
                                                    const std::string& typed) {
    const auto found = KeyMatcher(typed).find(image);
    // A missing result means the matcher refused the image; it must match editorRows refusing
    // whenever loadImage throws.
    if (!found)
        return std::nullopt;
    return found->rows;
}

struct Images {
    ByteImage kbx, mk513, ks700;
};

const Images& images() {
    // Built once on first use and shared by every test, so no test may change it.
    static const Images built = [] {
        const std::string id = touchedRomId();
        Images made;
        // Slots 0 and 1784 hold the same key in different cases. The six-digit key in slot 20 is
        // stored with a zero top byte, which is why "123456" finds nothing in the KBX image.
        made.kbx = withKeys(newKbxImage(),
                            {{0, "A1123456"}, {8, "0BADCAFE"}, {1784, "a1123456"}, {20, "123456"}});
        // Slots 0 and 2099 give rows 1 and 2100 on flats 1 and 300, and slot 9 falls on flat 2, so
        // each flat has seven rows.
        made.mk513 = withKeys(newCallPanelImage(4, "HU333"),
                              {{0, "123456"}, {2099, "123456"}, {9, "A11234"}});
        // The third argument puts the KS700 key on flat 7.
        made.ks700 = withKeys(newKs700Image(), {{0, id}}, {{0, 7}});
        return made;
    }();
    return built;
}

using Rows = std::vector<KeyRowMatch>;

TEST(KeyMatcher, FindsKeysAsTheReaderCutsThemPerLayout) {
    const std::string id = touchedRomId();
    const struct {
        std::string typed;
        Rows kbx, mk513, ks700;
    } cases[] = {
        // A touched key: 8 digits in the door controller, 6 in a call panel, all 16 in a KS700.
        {id, {{1, {}}, {1785, {}}}, {{1, 1}, {2100, 300}}, {{1, 7}}},
        {lower(id), {{1, {}}, {1785, {}}}, {{1, 1}, {2100, 300}}, {{1, 7}}},
        // Shorter keys are taken as typed: each finds only the layout that holds that length.
        {"123456", {}, {{1, 1}, {2100, 300}}, {}},
        {"a1123456", {{1, {}}, {1785, {}}}, {}, {}},
        {"0badcafe", {{9, {}}}, {}, {}},
        {"a11234", {}, {{10, 2}}, {}},
        // A typed key is never cut, and no layout holds five digits.
        {"00A1123456", {}, {}, {}},
        {"12345", {}, {}, {}},
        {"", {}, {}, {}},
        // Free slots are all ones: they never match.
        {"FFFFFFFF", {}, {}, {}},
        {"ffffff", {}, {}, {}},
        {"FFFFFFFFFFFFFFFF", {}, {}, {}},
        // Text that is no hexadecimal number.
        {"12345Z", {}, {}, {}},
    };
    const auto& made = images();
    for (const auto& c : cases) {
        SCOPED_TRACE("key '" + c.typed + "'");
        for (const auto& [image, expected] :
             {std::pair{&made.kbx, &c.kbx}, std::pair{&made.mk513, &c.mk513},
              std::pair{&made.ks700, &c.ks700}}) {
            // Each expectation must hold for the matcher and for the editor's own table, so the
            // two always agree.
            EXPECT_EQ(matcherRows(*image, c.typed), *expected);
            EXPECT_EQ(editorRows(*image, c.typed), *expected);
        }
    }
}

TEST(KeyMatcher, EveryCallPanelModel) {
    for (const auto& model : PanelModels) {
        SCOPED_TRACE(std::string(model.name));
        // The last slot of the last flat must come back as row last + 1 on flat model.flats.
        const int last = model.flats * geometry::CallPanelKeysPerFlat - 1;
        const ByteImage image = withKeys(newCallPanelImage(model.productCode, "HA510"),
                                         {{std::size_t(last), "C0FFEE"}});
        const auto found = KeyMatcher("C0FFEE").find(image);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->format, ImageFormat::CallPanel);
        EXPECT_EQ(found->model, &model);
        EXPECT_EQ(found->rows, (Rows{{last + 1, model.flats}}));
    }
    const auto kbx = KeyMatcher("C0FFEE").find(images().kbx);
    ASSERT_TRUE(kbx);
    EXPECT_EQ(kbx->format, ImageFormat::Kbx);
    // A KBX image has no panel model, so none is reported.
    EXPECT_EQ(kbx->model, nullptr);
}

// The pages are rebuilt after the edit so their checks stay valid and only the changed value can
// cause a refusal.
ByteImage withPayloadByte(ByteImage image, std::size_t offset, uint8_t value) {
    payloadFromPages(image);
    image[offset] = value;
    pagesFromPayload(image);
    return image;
}

TEST(KeyMatcher, ImagesTheEditorRefusesGiveNoResult) {
    ByteImage ks700SevenDigits = images().ks700;
    // Byte 20 is written without rebuilding the page; 7 must make the editor refuse, while 6 must
    // still load.
    ks700SevenDigits[20] = 7;
    ByteImage ks700SixDigits = images().ks700;
    ks700SixDigits[20] = 6;
    const struct {
        const char* what;
        ByteImage image;
        bool loads;
    } cases[] = {
        {"empty", {}, false},
        {"one byte short", ByteImage(images().kbx.begin(), images().kbx.end() - 1), false},
        {"a DS1977 memory", ByteImage(32704, 0xFF), false},
        {"no layout's marks", ByteImage(8192, 0x55), false},
        {"unknown product code", withPayloadByte(images().mk513, 4, 5), false},
        {"unknown program code", newCallPanelImage(2, "HU999"), false},
        {"KS700 door code of seven digits", ks700SevenDigits, false},
        {"KS700 door code of six digits", ks700SixDigits, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pinning whether each image loads keeps the next check from passing only because both
        // sides refused.
        ASSERT_EQ(editorRows(c.image, touchedRomId()).has_value(), c.loads);
        EXPECT_EQ(matcherRows(c.image, touchedRomId()), editorRows(c.image, touchedRomId()));
    }
}

TEST(KeyMatcher, AgreesWithTheEditorOnMutatedImages) {
    // The fixed seed makes every run mutate the same way.
    std::mt19937 random(15);
    const ByteImage seeds[] = {images().kbx, images().mk513,
                               withKeys(newCallPanelImage(2, "HU310"), {{3, "123456"}}),
                               images().ks700};
    int loaded = 0, matched = 0;
    for (int round = 0; round < 400; ++round) {
        ByteImage image = seeds[round % 4];
        // Seeds 1 and 2 are the call-panel images, and mutate is told which kind it has.
        const bool callPanel = round % 4 == 1 || round % 4 == 2;
        mutate(image, random, callPanel);
        std::vector<std::string> keys{touchedRomId(), "123456", "A1123456"};
        // A key the mutation wrote itself.
        try {
            const EditorContents contents = loadImage(image, 0);
            ++loaded;
            std::visit(
                [&](const auto& edit) {
                    for (const auto& row : edit.keys)
                        if (!row.key.empty())
                            keys.push_back(row.key);
                },
                contents.edit);
            // The list is capped at six, so at most three keys come from the loaded table.
            keys.resize(std::min<std::size_t>(keys.size(), 6));
        } catch (const AppError&) {
        }
        for (const auto& key : keys) {
            const auto expected = editorRows(image, key);
            EXPECT_EQ(matcherRows(image, key), expected) << "round " << round << " key " << key;
            // This counts only lookups where the editor loaded the image and found at least one
            // row.
            matched += expected && !expected->empty();
        }
    }
    // Both thresholds show that enough mutated images still load and match, so the agreement
    // covers real finds, not just refusals.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(matched, 100);
}

} // namespace
} // namespace tkm
