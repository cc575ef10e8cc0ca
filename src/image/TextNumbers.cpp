/*
 * Formats numbers as fixed-width hexadecimal or zero-padded decimal. It parses them back with
 * length caps that keep results within 32 bits. It counts and slices UTF-8 text by characters,
 * skipping continuation bytes.
 */
#include "image/TextNumbers.h"

namespace tkm {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of character `index`, or text.size() when the text is shorter.
std::size_t byteOffsetOfChar(std::string_view text, std::size_t index) {
    std::size_t offset = 0;
    // Each step passes one lead byte and its continuations. For example, in "жa", index 1 gives
    // offset 2 because "ж" takes two bytes.
    for (std::size_t seen = 0; offset < text.size() && seen < index; ++seen) {
        ++offset;
        while (offset < text.size() && isContinuation(text[offset]))
            ++offset;
    }
    return offset;
}

} // namespace

std::string hexText(uint32_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    // Fills from the right and drops what does not fit, so hexText(0x1A3, 2) gives "A3".
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = HexDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::string decimalText(long long value, int width) {
    // Digits come from the magnitude and the sign is prefixed afterwards, so decimalText(-5, 3)
    // gives "-005": width counts digits, not the sign.
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < static_cast<std::size_t>(width))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::optional<uint32_t> parseHex(std::string_view text) {
    // Eight hexadecimal digits are the most that fit in 32 bits, so longer texts are refused
    // rather than wrapped.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

std::optional<uint32_t> parseDecimal(std::string_view text) {
    // Nine digits top out at 999,999,999, below 2^32, so the accumulation cannot overflow.
    if (text.empty() || text.size() > 9 || !isDecimalDigits(text))
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}

bool isDecimalDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::size_t charCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if (!isContinuation(c))
            ++count;
    return count;
}

std::string_view charSlice(std::string_view text, std::size_t first, std::size_t count) {
    const std::size_t begin = byteOffsetOfChar(text, first);
    // The end is measured within the remainder, so a count past the text's end stops at the end.
    const std::size_t end = begin + byteOffsetOfChar(text.substr(begin), count);
    return text.substr(begin, end - begin);
}

std::string_view lastChars(std::string_view text, std::size_t count) {
    const std::size_t length = charCount(text);
    // For example, "абвг" with count 2 has length 4 and slices from character 2, giving "вг".
    return length <= count ? text : charSlice(text, length - count, count);
}

} // namespace tkm
