#pragma once
// Helpers for building images and firmware files in tests.

#include "image/EditorContents.h"
#include "image/Firmware.h"
#include "image/Glyphs.h"
#include "image/ImageCodec.h"
#include "image/Pages.h"
#include "image/StoreError.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

namespace tkm::test {

template <class Edit> Edit& editOf(EditorContents& contents) {
    return std::get<Edit>(contents.edit);
}

// `fresh` with keys in the given keys-table rows (0-based) and, where given, their flats, stored
// by the editor's rules.
inline ByteImage withKeys(const ByteImage& fresh, const std::map<std::size_t, std::string>& keys,
                          const std::map<std::size_t, int>& flats = {}) {
    EditorContents contents = loadImage(fresh, 0);
    std::visit(
        [&](auto& edit) {
            for (const auto& [row, key] : keys)
                edit.keys.at(row).key = key;
            for (const auto& [row, flat] : flats)
                edit.keys.at(row).flat = flat;
        },
        contents.edit);
    return storeImage(fresh, contents);
}

// Overwrites 40 random bytes of `image` with random values. A call panel's image is changed in
// its payload and paged again, so that every page's check holds and the loading gets past it.
inline void mutate(ByteImage& image, std::mt19937& random, bool callPanel) {
    if (callPanel)
        payloadFromPages(image);
    for (int i = 0; i < 40; ++i)
        image[random() % (callPanel ? 7936 : 8192)] = static_cast<uint8_t>(random());
    if (callPanel)
        pagesFromPayload(image);
}

// Runs `store` and expects a StoreError with `message` pointing at `target`.
inline void expectStoreError(const std::function<void()>& store, const std::string& message,
                             const StoreTarget& target) {
    try {
        store();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const StoreError& error) {
        EXPECT_EQ(error.what(), message);
        EXPECT_EQ(error.target().describe(), target.describe()) << message;
    }
}

inline void expectAppError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const AppError& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// A firmware file that passes every read check: made for panels `identifier` (4 characters),
// carrying the program `newIdentifier` (5 characters) and `program` bytes, scrambled with `seed`.
inline ByteImage makeFirmwareFile(const std::string& identifier, const std::string& newIdentifier,
                                  uint8_t seed = 0x5A, uint8_t program = 0x11) {
    std::array<uint8_t, geometry::FirmwareFileSize> b{};
    b[0] = 1;
    for (std::size_t i = 0; i < 13; ++i)
        b[8 + i] = static_cast<uint8_t>(seed + 7 * i);
    for (std::size_t i = 0; i < 4; ++i)
        glyphEncode(identifier[i], b[24 - i]);
    for (std::size_t i = 28; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(program + i);
    for (std::size_t i = 0; i < 5; ++i)
        glyphEncode(newIdentifier[i], b[35 - i]); // rightmost character first
    scrambleFirmwarePayload(b);
    for (std::size_t i = 0; i < 7; ++i)
        b[21 + i] ^= b[8 + i];
    uint32_t sum = 0;
    for (std::size_t offset = 8; offset < b.size(); offset += 4)
        sum ^= static_cast<uint32_t>(b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16) |
               static_cast<uint32_t>(b[offset + 3]) << 24;
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<uint8_t>(sum >> (8 * i));
    return ByteImage(b.begin(), b.end());
}

} // namespace tkm::test
