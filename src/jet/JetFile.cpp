/*
 * Recognises Jet database files from their first bytes: a fixed four-byte prefix, then at offset 4
 * the format name of either Jet or ACE.
 */
#include "jet/JetFile.h"

#include <cstring>
#include <fstream>

namespace tkm::jet {

bool looksLikeJet(std::span<const uint8_t> header) {
    static constexpr char jet[] = "Standard Jet DB";
    static constexpr char ace[] = "Standard ACE DB";
    // The header must hold the 4 prefix bytes plus the 15 name characters; the literal's
    // terminating null is not counted.
    if (header.size() < 4 + sizeof jet - 1)
        return false;
    const auto* name = reinterpret_cast<const char*>(header.data() + 4);
    return header[0] == 0x00 && header[1] == 0x01 && header[2] == 0x00 && header[3] == 0x00 &&
           (std::memcmp(name, jet, sizeof jet - 1) == 0 ||
            std::memcmp(name, ace, sizeof ace - 1) == 0);
}

bool isJetFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    uint8_t header[32] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    // Only the bytes actually read are passed on, so a short or unopenable file fails the size
    // check instead of being compared against the zero fill.
    return looksLikeJet(std::span<const uint8_t>(header, static_cast<std::size_t>(file.gcount())));
}

} // namespace tkm::jet
