#pragma once
// Little helpers the three layouts share.

#include "image/ImageGeometry.h"
#include "image/StoreError.h"
#include "image/TextNumbers.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tkm::layout {

inline uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t readU24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
}
inline uint32_t readU32(const uint8_t* p) {
    return readU24(p) | static_cast<uint32_t>(p[3]) << 24;
}
inline void writeLE(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Raises the conversion error of a text that should be a hexadecimal number.
[[noreturn]] inline void notHex(std::string_view text, const StoreTarget& target) {
    throw StoreError("'" + std::string(text) + "' не является шестнадцатеричным числом", target,
                     StoreError::Kind::Conversion);
}

inline uint32_t hexOrRefuse(std::string_view text, const StoreTarget& target) {
    const auto value = parseHex(text);
    if (!value)
        notHex(text, target);
    return *value;
}

// A copy of `image` that must be exactly one editable image long.
ByteImage editableCopy(std::span<const uint8_t> image);

} // namespace tkm::layout
