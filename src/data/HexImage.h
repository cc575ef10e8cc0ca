#pragma once
// Configuration images that older bases kept as hexadecimal text. Such an image reaches the
// site database as the memo's own storage: 16384 characters of two bytes each, low byte first
// (32768 bytes). Plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tkm {

inline constexpr std::size_t HexImageBytes = 32768;   // 16384 characters, two bytes each
inline constexpr std::size_t BinaryImageBytes = 8192; // the image those digits describe

// Turns a 32768-byte hexadecimal image into its 8192 bytes: each character's high byte must
// be 0 and its low byte a digit, a letter a-f or A-F, or a blank (read as 0); the first digit
// of each pair is the high nibble. Anything else, or any other length, gives nothing.
std::optional<std::vector<uint8_t>> decodeHexImage(std::span<const uint8_t> stored);

} // namespace tkm
