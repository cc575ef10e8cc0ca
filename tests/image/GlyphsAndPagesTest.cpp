#include "Glyphs.h"
#include "ImageGeometry.h"
#include "Pages.h"
#include "TextNumbers.h"

#include "CrcUnit.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tkm {
namespace {

TEST(Glyphs, DecodeAndEncodeFollowTheSegmentTable) {
    EXPECT_EQ(GlyphDecode(0x79), 'E');
    EXPECT_EQ(GlyphDecode(0x76), 'H');
    EXPECT_EQ(GlyphDecode(0x00), ' ');
    EXPECT_EQ(GlyphDecode(0x80), '.');
    EXPECT_EQ(GlyphDecode(0x01), '?');
    EXPECT_EQ(GlyphDecode(0xFF), '?');

    uint8_t target = 0x42;
    GlyphEncode('?', target); // the first byte value that decodes to '?'
    EXPECT_EQ(target, 0x01);
    GlyphEncode('3', target);
    EXPECT_EQ(target, 0x4F);
    GlyphEncode('Z', target); // no pattern shows it: left as it was
    EXPECT_EQ(target, 0x4F);
}

TEST(Glyphs, EveryPatternThatIsACharacterEncodesBackToItself) {
    for (int pattern = 0; pattern < 256; ++pattern) {
        const char c = GlyphDecode(static_cast<uint8_t>(pattern));
        if (c == '?')
            continue;
        uint8_t target = 0xEE;
        GlyphEncode(c, target);
        EXPECT_EQ(target, pattern) << c;
    }
}

TEST(Pages, PayloadOffsetsSkipTheChecks) {
    EXPECT_EQ(ImageOffsetOfPayload(30), 30u);
    EXPECT_EQ(ImageOffsetOfPayload(31), 32u);
    EXPECT_EQ(ImageOffsetOfPayload(94), 97u);
    EXPECT_EQ(ImageOffsetOfPayload(96), 99u);
    EXPECT_EQ(ImageOffsetOfPayload(geometry::PayloadSize - 1), geometry::ImageSize - 2);
}

TEST(Pages, PayloadToPagesAndBackKeepsThePayloadAndChecksEveryPage) {
    ByteImage payload(geometry::ImageSize, 0);
    std::iota(payload.begin(), payload.begin() + geometry::PayloadSize, uint8_t{7});
    ByteImage pages = payload;
    PagesFromPayload(pages);
    for (std::size_t p = 0; p < geometry::PageCount; ++p) {
        const uint8_t* page = pages.data() + 32 * p;
        EXPECT_EQ(page[31], RecordChecksum(page)) << p;
    }
    EXPECT_EQ(pages[32], payload[31]);
    PayloadFromPages(pages);
    EXPECT_TRUE(
        std::equal(payload.begin(), payload.begin() + geometry::PayloadSize, pages.begin()));
}

TEST(TextNumbers, ParseAndCut) {
    EXPECT_EQ(ParseHex("00aF"), 0xAFu);
    EXPECT_EQ(ParseHex("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_FALSE(ParseHex(""));
    EXPECT_FALSE(ParseHex("123456789"));
    EXPECT_FALSE(ParseHex("12 4"));
    EXPECT_EQ(ParseDecimal("0042"), 42u);
    EXPECT_FALSE(ParseDecimal("4A"));
    EXPECT_EQ(HexText(0x1ABCD, 4), "ABCD");
    EXPECT_EQ(CharCount("Ключ"), 4u);
    EXPECT_EQ(CharSlice("Ключ12", 3, 2), "ч1");
    EXPECT_EQ(LastChars("0000421", 4), "0421");
    EXPECT_EQ(LastChars("42", 4), "42");
}

} // namespace
} // namespace tkm
