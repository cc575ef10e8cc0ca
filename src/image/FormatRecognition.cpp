/*
 * Tells the layouts apart by page checks on the first four pages and by a byte pattern. It also
 * reads the model and program code a call panel's image carries without decoding the rest.
 */
#include "image/FormatRecognition.h"

#include "checksums/Checksums.h"
#include "image/Glyphs.h"
#include "image/ImageGeometry.h"

namespace tkm {

namespace {

constexpr std::size_t CheckedPages = 4;

// Passes only if each of the first CheckedPages pages passes check; the caller makes sure they are
// present.
template <class PageCheck> bool firstPagesPass(std::span<const uint8_t> image, PageCheck check) {
    for (std::size_t page = 0; page < CheckedPages; ++page)
        if (!check(image.data() + geometry::PageSize * page))
            return false;
    return true;
}

} // namespace

ImageFormat recogniseFormat(std::span<const uint8_t> image) {
    if (image.size() < CheckedPages * geometry::PageSize)
        return ImageFormat::Unknown;
    // KBX is tested first, so pages that pass both the CRC-8 and the record checksum count as KBX.
    if (firstPagesPass(image, [](const uint8_t* page) {
            return oneWireCrc(std::span(page, geometry::PageDataSize), 0, Crc8) == page[31];
        }))
        return ImageFormat::Kbx;
    if (firstPagesPass(image, [](const uint8_t* page) { return recordChecksum(page) == page[31]; }))
        return ImageFormat::CallPanel;
    // KS700: the mark in byte 0 and bytes 2..5 each at most 9.
    if (image[0] == geometry::Ks700Mark && image[2] <= 9 && image[3] <= 9 && image[4] <= 9 &&
        image[5] <= 9)
        return ImageFormat::Ks700;
    return ImageFormat::Unknown;
}

std::string imageModel(std::span<const uint8_t> image) {
    if (image.size() != geometry::ImageSize)
        return {};
    switch (recogniseFormat(image)) {
    case ImageFormat::Kbx:
        return "KBX";
    case ImageFormat::Ks700:
        return "KS700";
    case ImageFormat::CallPanel: {
        // The product code is payload byte 4, which page 0 holds at the same offset.
        const PanelModel* model = findPanelModel(image[4]);
        return model ? std::string(model->name) : std::string();
    }
    case ImageFormat::Unknown:
        break;
    }
    return {};
}

std::string imageProgramCode(std::span<const uint8_t> image) {
    if (image.size() != geometry::ImageSize || recogniseFormat(image) != ImageFormat::CallPanel)
        return {};
    return callPanelProgramCode(image);
}

std::string callPanelProgramCode(std::span<const uint8_t> image) {
    // Payload bytes 5..9, written right to left; page 0 holds them at the same offsets.
    std::string code;
    // Reads bytes 9 down to 5 with no layout check, so the image must hold at least ten bytes.
    for (std::size_t i = 10; i-- > 5;)
        code += glyphDecode(image[i]);
    return code;
}

} // namespace tkm
