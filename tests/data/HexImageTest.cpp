/*
 * Tests decodeHexImage on images kept as text, where each character takes two bytes with the low
 * byte first. Each case builds BinaryImageBytes hex pairs with repeat and encodes them with
 * stored. It then expects either a full BinaryImageBytes image or an empty result.
 */
#include "data/HexImage.h"

#include <gtest/gtest.h>

#include <string>

namespace tkm {
namespace {

// The stored form of a text: two bytes per character, low byte first.
std::vector<uint8_t> stored(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (const char ch : text) {
        bytes.push_back(static_cast<uint8_t>(ch));
        bytes.push_back(0);
    }
    return bytes;
}

// Puts one pair per decoded byte, so a two-character pair yields 2 * BinaryImageBytes characters,
// or 4 * BinaryImageBytes stored bytes.
std::string repeat(const std::string& pair) {
    std::string text;
    for (std::size_t i = 0; i < BinaryImageBytes; ++i)
        text += pair;
    return text;
}

TEST(DecodeHexImage, DigitsLettersAndBlanks) {
    // A blank counts as a zero digit, so " 7" gives 0x07 and "  " gives 0x00. A non-hex letter, an
    // 'x' or a sign refuses the whole image, not just that byte.
    struct Case {
        const char* pair;
        int byte; // -1: not an image
    } cases[] = {{"09", 0x09}, {"af", 0xAF}, {"AF", 0xAF}, {"aF", 0xAF}, {" 7", 0x07},
                 {"  ", 0x00}, {"g0", -1},   {"0x", -1},   {"-1", -1}};
    for (const auto& c : cases) {
        const auto image = decodeHexImage(stored(repeat(c.pair)));
        if (c.byte < 0) {
            EXPECT_FALSE(image) << c.pair;
            continue;
        }
        ASSERT_TRUE(image) << c.pair;
        ASSERT_EQ(image->size(), BinaryImageBytes);
        EXPECT_EQ((*image)[0], c.byte) << c.pair;
        EXPECT_EQ((*image)[BinaryImageBytes - 1], c.byte) << c.pair;
    }
}

TEST(DecodeHexImage, OrderOfNibblesAndBytes) {
    std::string text = repeat("00");
    // Writing "1A2b" over the first four characters sets bytes 0 and 1, which shows that the high
    // nibble comes first and that letter case does not matter.
    text.replace(0, 4, "1A2b");
    text.replace(text.size() - 2, 2, "F0");
    const auto image = decodeHexImage(stored(text));
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)[0], 0x1A);
    EXPECT_EQ((*image)[1], 0x2B);
    EXPECT_EQ((*image)[BinaryImageBytes - 1], 0xF0);
}

TEST(DecodeHexImage, RefusesOtherLengthsAndWideCharacters) {
    auto bytes = stored(repeat("00"));
    // Byte 201 is the high byte of character 100 (counted from 0). Making it nonzero turns one
    // character among valid digits into a wide one.
    bytes[2 * 100 + 1] = 0x04; // a character outside the single-byte range
    EXPECT_FALSE(decodeHexImage(bytes));
    EXPECT_FALSE(decodeHexImage(std::vector<uint8_t>(HexImageBytes - 2, '0')));
    // A buffer exactly the decoded size is refused, and so is an empty one.
    EXPECT_FALSE(decodeHexImage(std::vector<uint8_t>(BinaryImageBytes, 0)));
    EXPECT_FALSE(decodeHexImage({}));
}

} // namespace
} // namespace tkm
