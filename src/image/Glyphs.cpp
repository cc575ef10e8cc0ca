/*
 * Maps seven-segment patterns to characters through a 256-entry table built at compile time from
 * the glyph list; decoding indexes the table and encoding searches it.
 */
#include "image/Glyphs.h"

#include <array>

namespace tkm {

namespace {

struct Glyph {
    uint8_t pattern;
    char character;
};

constexpr std::array<Glyph, 40> Glyphs{{
    {0x00, ' '}, {0x04, 'i'}, {0x06, '1'}, {0x07, '7'}, {0x08, '_'}, {0x0E, 'j'}, {0x18, 'l'},
    {0x1C, 'u'}, {0x1E, 'J'}, {0x31, 'R'}, {0x37, 'N'}, {0x38, 'L'}, {0x39, 'C'}, {0x3D, 'G'},
    {0x3E, 'U'}, {0x3F, '0'}, {0x40, '-'}, {0x4F, '3'}, {0x50, 'r'}, {0x54, 'n'}, {0x58, 'c'},
    {0x5B, '2'}, {0x5C, 'o'}, {0x5E, 'd'}, {0x66, '4'}, {0x67, 'q'}, {0x6D, '5'}, {0x6E, 'Y'},
    {0x6F, '9'}, {0x71, 'F'}, {0x73, 'P'}, {0x74, 'h'}, {0x76, 'H'}, {0x77, 'A'}, {0x78, 't'},
    {0x79, 'E'}, {0x7C, 'b'}, {0x7D, '6'}, {0x7F, '8'}, {0x80, '.'},
}};

constexpr std::array<char, 256> DecodeTable = [] {
    std::array<char, 256> table{};
    // Patterns absent from the list decode as '?'.
    table.fill('?');
    for (const auto& glyph : Glyphs)
        table[glyph.pattern] = glyph.character;
    return table;
}();

} // namespace

char glyphDecode(uint8_t pattern) {
    return DecodeTable[pattern];
}

void glyphEncode(char character, uint8_t& target) {
    // The search runs by ascending byte value, so the lowest pattern showing the character wins,
    // after up to 256 comparisons.
    for (int pattern = 0; pattern < 256; ++pattern) {
        if (DecodeTable[static_cast<std::size_t>(pattern)] == character) {
            target = static_cast<uint8_t>(pattern);
            return;
        }
    }
}

std::string glyphDecodeText(const uint8_t* patterns, std::size_t count) {
    std::string text;
    // count bytes must be readable from patterns; the result has exactly count characters.
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        text += glyphDecode(patterns[i]);
    return text;
}

} // namespace tkm
