/*
 * Builds an 8192-byte image for each layout with default settings and no keys, and writes every
 * check the layout keeps. KBX pages each end in the CRC-8 of their first 31 bytes; the call panel
 * is filled in payload coordinates and then spread into pages by pagesFromPayload; KS700 settings
 * each get a group checksum and are mirrored into the second settings area.
 */
#include "image/ImageFactory.h"

#include "checksums/Checksums.h"
#include "core/Errors.h"
#include "image/Glyphs.h"
#include "image/Pages.h"

#include <algorithm>

namespace tkm {

using namespace geometry;

ByteImage newKbxImage() {
    ByteImage image(ImageSize, 0);
    image[23] = 5; // lock time, seconds
    for (std::size_t p = 0; p < PageCount; ++p) {
        uint8_t* page = image.data() + PageSize * p;
        if (p > 0) {
            // Pages 1..255: seven empty bits set and slot bytes 2..29 (7 × 4) all ones, the value
            // read back as no key.
            page[0] = 0x7F; // all seven slots empty
            std::fill(page + 2, page + 30, 0xFF);
        }
        page[31] = static_cast<uint8_t>(oneWireCrc(std::span(page, PageDataSize), 0, Crc8));
    }
    return image;
}

ByteImage newCallPanelImage(int productCode, std::string_view programCode) {
    const PanelModel* model = findPanelModel(productCode);
    // Throws for a product code with no model or a program code not exactly five characters long.
    require(model != nullptr && programCode.size() == 5, "ImageFactory");
    ByteImage payload(ImageSize, 0);
    payload[3] = 0x01; // registration group 01
    payload[4] = static_cast<uint8_t>(productCode);
    // Glyphs are stored in reverse: character 0 at payload byte 9, character 4 at byte 5.
    for (std::size_t i = 0; i < 5; ++i)
        glyphEncode(programCode[i], payload[9 - i]);
    payload[10] = 0x03 | 0x10 | 0x80; // 3 s, panel sound, common door code
    payload[11] = 26 << 3;            // every kind of key allowed
    payload[12] = 1;                  // first flat
    payload[94] = 16;                 // loudness
    for (int n = 1; n <= model->flats; ++n) {
        uint8_t* record = payload.data() + CallPanelFlatBase + CallPanelFlatSize * (n - 1);
        std::fill(record + 3, record + 5, 0);
        // Bytes 5..25 are the seven 3-byte key slots, all ones, so every slot reads back as free.
        std::fill(record + 5, record + CallPanelFlatSize, 0xFF);
    }
    // Runs last because everything above is written in payload offsets.
    pagesFromPayload(payload);
    return payload;
}

ByteImage newKs700Image() {
    ByteImage image(ImageSize, 0);
    auto checked = [&](std::size_t offset, std::size_t count) {
        // The check of `count` bytes goes in the byte right after them, e.g. digits 14..16 get
        // their check at 17.
        image[offset + count] = groupChecksum(&image[offset], static_cast<int32_t>(count));
    };
    image[0] = Ks700Mark;
    image[1] = 1; // version
    checked(2, 4);
    checked(7, 4);
    image[12] = 1;
    checked(12, 1);
    const uint8_t code[] = {1, 2, 3};
    std::copy(std::begin(code), std::end(code), image.begin() + 14);
    checked(14, 3);
    // The common code's digit count, matching the three digits written at 14.
    image[20] = 3;
    checked(20, 1);
    image[24] = 2; // individual codes allowed
    checked(24, 1);
    image[26] = 3; // lock time
    checked(26, 1);
    image[28] = 1;
    checked(28, 1);
    // Copies bytes 2..29, with their checks, to 63..90 once every setting is final.
    std::copy_n(image.begin() + 2, 28, image.begin() + 63);
    for (std::size_t i = 0; i < 5; ++i)
        glyphEncode(static_cast<char>('1' + i), image[121 + i]);
    // 100 two-byte door codes of all ones, which are not decimal digits and so load as empty
    // codes.
    std::fill(image.begin() + Ks700FlatCodeBase, image.begin() + Ks700FlatCodeBase + 200, 0xFF);
    std::fill(image.begin() + Ks700KeyBase, image.begin() + Ks700KeyBase + Ks700KeySize * 768,
              0xFF);
    // 13 bytes hold the enable bits of 100 flats; all set means every flat is switched on.
    std::fill(image.begin() + Ks700FlatEnableBase, image.begin() + Ks700FlatEnableBase + 13, 0xFF);
    return image;
}

} // namespace tkm
