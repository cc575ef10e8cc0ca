#include "data/HexImage.h"

namespace tkm {

namespace {

// The value of one character's low byte, or -1 when it is not a hexadecimal digit or blank.
int digitValue(uint8_t ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch == ' ')
        return 0;
    return -1;
}

} // namespace

std::optional<std::vector<uint8_t>> decodeHexImage(std::span<const uint8_t> stored) {
    if (stored.size() != HexImageBytes)
        return std::nullopt;
    std::vector<uint8_t> image(BinaryImageBytes);
    for (std::size_t i = 0; i < BinaryImageBytes; ++i) {
        const auto* pair = stored.data() + i * 4; // two characters, two bytes each
        if (pair[1] != 0 || pair[3] != 0)
            return std::nullopt;
        const int high = digitValue(pair[0]);
        const int low = digitValue(pair[2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        image[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return image;
}

} // namespace tkm
