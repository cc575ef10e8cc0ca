#pragma once
// Seven-segment glyphs: identifiers the devices show on their displays are stored as segment
// patterns (bit 0 segment a ... bit 6 segment g, bit 7 the decimal point).

#include <cstdint>
#include <string>
#include <string_view>

namespace tkm {

// The character a pattern shows; '?' for a pattern that is no character.
char glyphDecode(uint8_t pattern);

// Stores the first pattern (lowest byte value) that shows `character`; a character with no
// pattern leaves `target` as it was.
void glyphEncode(char character, uint8_t& target);

// Decodes each byte of `patterns` in order.
std::string glyphDecodeText(const uint8_t* patterns, std::size_t count);

} // namespace tkm
