/*
 * Turns one key text into the value each layout's slots would hold, once, at construction; find
 * then recognises an image's format, applies the refusals the loaders apply, and scans that
 * layout's key area for the value. Call panels are scanned in the payload rebuilt by
 * payloadFromPages, KBX and KS700 in the image bytes. A layout the key cannot be converted for
 * gives an empty row list, not a missing result.
 */
#include "image/KeyMatcher.h"

#include "image/FormatRecognition.h"
#include "image/LayoutHelpers.h"
#include "image/Pages.h"
#include "image/ProgramCode.h"
#include "image/RomIdKey.h"

#include <algorithm>
#include <cctype>

namespace tkm {

using namespace geometry;
using namespace layout;

namespace {

// What the decoders read to refuse an image; the matcher refuses exactly the images they do.
constexpr std::size_t CallPanelProductCode = 4; // payload byte

// A text of exactly `digits` hexadecimal digits as a number.
std::optional<uint32_t> hexValue(std::string_view text, std::size_t digits) {
    // The length must match exactly, so a six-digit text never yields an eight-digit KBX value.
    if (text.size() != digits)
        return std::nullopt;
    return parseHex(text);
}

// Bytes in text order: pair 0 is the CRC, pair 7 the family code.
std::optional<std::array<uint8_t, 8>> romIdBytes(std::string_view text) {
    if (text.size() != 16)
        return std::nullopt;
    std::array<uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto pair = hexValue(text.substr(2 * i, 2), 2);
        if (!pair)
            return std::nullopt;
        bytes[i] = static_cast<uint8_t>(*pair);
    }
    return bytes;
}

} // namespace

// Each layout's value is worked out once here; a text that does not fit a layout leaves its
// optional empty and that layout matches nothing.
KeyMatcher::KeyMatcher(std::string_view key)
    : key_(key), kbxSlot_(hexValue(keyFor(ImageFormat::Kbx), 8)),
      callPanelSlot_(hexValue(keyFor(ImageFormat::CallPanel), 6)),
      ks700Id_(romIdBytes(keyFor(ImageFormat::Ks700))) {
    // A slot holding all ones is a free slot, never the key.
    if (kbxSlot_ == KbxFreeSlot)
        kbxSlot_.reset();
    if (callPanelSlot_ == CallPanelFreeSlot)
        callPanelSlot_.reset();
}

std::string KeyMatcher::keyFor(ImageFormat format) const {
    // Uppercased so the returned text reads the same whatever case the key was typed in.
    std::string text = keyFromRomId(format, key_);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::optional<ImageKeyMatches> KeyMatcher::find(std::span<const uint8_t> image) const {
    // The checks below mirror the loaders: length, product code and program code for call panels,
    // and more than six door-code digits for KS700.
    if (image.size() != ImageSize)
        return std::nullopt;
    ImageKeyMatches result;
    result.format = recogniseFormat(image);
    switch (result.format) {
    case ImageFormat::Kbx:
        result.rows = findInKbx(image);
        break;
    case ImageFormat::CallPanel: {
        // Bytes 4..9 of the payload lie in page 0, at the same offsets in the image.
        result.model = findPanelModel(image[CallPanelProductCode]);
        if (!result.model || !isKnownProgramCode(callPanelProgramCode(image)))
            return std::nullopt;
        // With no usable slot value the model is still returned with no rows, and the payload copy
        // is skipped.
        if (!callPanelSlot_)
            break;
        ByteImage payload(image.begin(), image.end());
        payloadFromPages(payload);
        result.rows = findInCallPanel(payload, result.model->flats);
        break;
    }
    case ImageFormat::Ks700:
        if (image[Ks700CodeDigitCount] > Ks700MaxLoadableCodeDigits)
            return std::nullopt;
        result.rows = findInKs700(image);
        break;
    case ImageFormat::Unknown:
        return std::nullopt;
    }
    return result;
}

std::vector<KeyRowMatch> KeyMatcher::findInKbx(std::span<const uint8_t> image) const {
    std::vector<KeyRowMatch> rows;
    if (!kbxSlot_)
        return rows;
    for (std::size_t p = 1; p < PageCount; ++p) {
        const uint8_t* page = image.data() + PageSize * p;
        for (int slot = 0; slot < KbxKeysPerPage; ++slot)
            if (readU32(page + 2 + 4 * slot) == *kbxSlot_ && !(page[0] >> slot & 1))
                rows.push_back({static_cast<int>(p - 1) * KbxKeysPerPage + slot + 1, std::nullopt});
    }
    return rows;
}

// Expects callPanelSlot_ to be set, which find checks first; call panels have no empty bit, so
// free slots are excluded by the constructor dropping an all-ones value.
std::vector<KeyRowMatch> KeyMatcher::findInCallPanel(const ByteImage& payload, int flats) const {
    std::vector<KeyRowMatch> rows;
    for (int n = 1; n <= flats; ++n) {
        const uint8_t* record = payload.data() + CallPanelFlatBase +
                                CallPanelFlatSize * static_cast<std::size_t>(n - 1);
        for (int slot = 0; slot < CallPanelKeysPerFlat; ++slot)
            if (readU24(record + 5 + 3 * slot) == *callPanelSlot_)
                rows.push_back({(n - 1) * CallPanelKeysPerFlat + slot + 1, n});
    }
    return rows;
}

std::vector<KeyRowMatch> KeyMatcher::findInKs700(std::span<const uint8_t> image) const {
    std::vector<KeyRowMatch> rows;
    if (!ks700Id_)
        return rows;
    const auto& id = *ks700Id_;
    for (int k = 0; k < Ks700KeyRecords; ++k) {
        // A record keeps the CRC first, its [№], then the family code and the serial number
        // from the least significant byte up.
        const uint8_t* record = image.data() + Ks700KeyBase + Ks700KeySize * std::size_t(k);
        // Free records and those with another CRC byte are skipped before the byte-by-byte walk.
        if (record[1] == Ks700FreeRecord || record[0] != id[0])
            continue;
        bool same = true;
        for (std::size_t i = 1; i < id.size() && same; ++i)
            same = record[9 - i] == id[i];
        if (same)
            rows.push_back({k + 1, record[1]});
    }
    return rows;
}

} // namespace tkm
