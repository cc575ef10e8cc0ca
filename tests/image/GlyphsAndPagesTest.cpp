/*
 * Tests the glyph table and the page layout helpers. glyphDecode maps a byte pattern to a
 * character, or to '?' when it shows none. glyphEncode writes the first pattern that decodes to a
 * character, and leaves the target alone when there is none. imageOffsetOfPayload,
 * pagesFromPayload and payloadFromPages move a payload in and out of 32-byte pages that each end
 * with a check byte. The text helpers parse and cut hexadecimal, decimal and UTF-8 text.
 */
#include "image/Glyphs.h"
#include "image/ImageGeometry.h"
#include "image/Pages.h"
#include "image/TextNumbers.h"

#include "checksums/Checksums.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tkm {
namespace {

TEST(Glyphs, DecodeAndEncodeFollowTheSegmentTable) {
    EXPECT_EQ(glyphDecode(0x79), 'E');
    EXPECT_EQ(glyphDecode(0x76), 'H');
    EXPECT_EQ(glyphDecode(0x00), ' ');
    EXPECT_EQ(glyphDecode(0x80), '.');
    EXPECT_EQ(glyphDecode(0x01), '?');
    EXPECT_EQ(glyphDecode(0xFF), '?');

    uint8_t target = 0x42;
    glyphEncode('?', target); // the first byte value that decodes to '?'
    EXPECT_EQ(target, 0x01);
    glyphEncode('3', target);
    EXPECT_EQ(target, 0x4F);
    glyphEncode('Z', target); // no pattern shows it: left as it was
    EXPECT_EQ(target, 0x4F);
}

// Encoding returns the first matching pattern, so this round trip also proves that no two patterns
// decode to the same character.
TEST(Glyphs, EveryPatternThatIsACharacterEncodesBackToItself) {
    for (int pattern = 0; pattern < 256; ++pattern) {
        const char c = glyphDecode(static_cast<uint8_t>(pattern));
        if (c == '?')
            continue;
        uint8_t target = 0xEE;
        glyphEncode(c, target);
        EXPECT_EQ(target, pattern) << c;
    }
}

TEST(Pages, PayloadOffsetsSkipTheChecks) {
    // Each page holds 31 payload bytes: payload 94 = 3 * 31 + 1 lands at 3 * 32 + 1 = 97, and the
    // last payload byte sits just before the final check byte.
    EXPECT_EQ(imageOffsetOfPayload(30), 30u);
    EXPECT_EQ(imageOffsetOfPayload(31), 32u);
    EXPECT_EQ(imageOffsetOfPayload(94), 97u);
    EXPECT_EQ(imageOffsetOfPayload(96), 99u);
    EXPECT_EQ(imageOffsetOfPayload(geometry::PayloadSize - 1), geometry::ImageSize - 2);
}

TEST(Pages, PayloadToPagesAndBackKeepsThePayloadAndChecksEveryPage) {
    ByteImage payload(geometry::ImageSize, 0);
    // The uint8_t counter wraps past 255, so the payload repeats every 256 bytes.
    std::iota(payload.begin(), payload.begin() + geometry::PayloadSize, uint8_t{7});
    ByteImage pages = payload;
    pagesFromPayload(pages);
    for (std::size_t p = 0; p < geometry::PageCount; ++p) {
        const uint8_t* page = pages.data() + 32 * p;
        EXPECT_EQ(page[31], recordChecksum(page)) << p;
    }
    // Byte 31 of page 0 is its check, so payload byte 31 moves to the first byte of page 1.
    EXPECT_EQ(pages[32], payload[31]);
    payloadFromPages(pages);
    EXPECT_TRUE(
        std::equal(payload.begin(), payload.begin() + geometry::PayloadSize, pages.begin()));
}

TEST(TextNumbers, ParseAndCut) {
    // parseHex takes one to eight digits in either case and gives an empty result otherwise;
    // hexText keeps only the low digits asked for.
    EXPECT_EQ(parseHex("00aF"), 0xAFu);
    EXPECT_EQ(parseHex("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_FALSE(parseHex(""));
    EXPECT_FALSE(parseHex("123456789"));
    EXPECT_FALSE(parseHex("12 4"));
    EXPECT_EQ(parseDecimal("0042"), 42u);
    EXPECT_FALSE(parseDecimal("4A"));
    EXPECT_EQ(hexText(0x1ABCD, 4), "ABCD");
    // charCount and charSlice count UTF-8 characters rather than bytes, and charSlice starts at
    // index 0; lastChars returns shorter text whole.
    EXPECT_EQ(charCount("Ключ"), 4u);
    EXPECT_EQ(charSlice("Ключ12", 3, 2), "ч1");
    EXPECT_EQ(lastChars("0000421", 4), "0421");
    EXPECT_EQ(lastChars("42", 4), "42");
}

} // namespace
} // namespace tkm
