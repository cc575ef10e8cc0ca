#pragma once
// Numbers as the editor shows them (upper-case hexadecimal, decimal) and read back from text.
// Texts are UTF-8; lengths and positions count characters, not bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tkm {

// `value` as exactly `digits` upper-case hexadecimal digits (higher digits dropped).
std::string hexText(uint32_t value, int digits);

// `value` in decimal with leading zeros up to `width` digits.
std::string decimalText(long long value, int width = 0);

// 1 to 8 hexadecimal digits of either case, nothing else.
std::optional<uint32_t> parseHex(std::string_view text);

// 1 to 9 decimal digits, nothing else.
std::optional<uint32_t> parseDecimal(std::string_view text);

bool isDecimalDigits(std::string_view text);

// Number of characters of a UTF-8 text.
std::size_t charCount(std::string_view text);

// `count` characters from character `first` (0-based), cut at the text's end.
std::string_view charSlice(std::string_view text, std::size_t first, std::size_t count);

// The last `count` characters (the whole text when it is shorter).
std::string_view lastChars(std::string_view text, std::size_t count);

} // namespace tkm
