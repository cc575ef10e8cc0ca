// Loads arbitrary bytes as a configuration image, and bytes laid over a valid image of each
// layout so that the fuzzer reaches deep into the decoders. Whatever loads is stored, and the
// stored image must store again to itself.

#include "checksums/Checksums.h"
#include "core/Errors.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/Pages.h"

#include <algorithm>
#include <cstdlib>

using namespace tkm;

namespace {

void loadAndStore(std::span<const uint8_t> image) {
    EditorContents contents;
    try {
        contents = LoadImage(image, 0);
    } catch (const AppError&) {
        return;
    }
    ByteImage stored;
    try {
        stored = StoreImage(image, contents);
    } catch (const AppError&) {
        return;
    }
    if (StoreImage(stored, LoadImage(stored, 0)) != stored)
        std::abort(); // storing what a store wrote must change nothing
}

// A valid image of the layout chosen by `selector` with `data` laid over it.
ByteImage overlay(uint8_t selector, std::span<const uint8_t> data) {
    switch (selector % 4) {
    case 0: {
        ByteImage image = NewKbxImage();
        std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
        for (std::size_t p = 0; p < 4; ++p) {
            uint8_t* page = image.data() + 32 * p;
            page[31] = static_cast<uint8_t>(OneWireCrc(std::span(page, 31), 0, Crc8));
        }
        return image;
    }
    case 1:
    case 2: {
        ByteImage image = NewCallPanelImage(selector % 4 == 1 ? 4 : 3, "HU333");
        PayloadFromPages(image);
        // Keep the product code and program code valid most of the time.
        std::copy_n(data.begin(), std::min(data.size(), std::size_t{7936}), image.begin());
        if (selector & 0x80) {
            image[4] = static_cast<uint8_t>(1 + (selector >> 2) % 4);
            image[5] = image[6] = image[7] = 0x4F, image[8] = 0x3E, image[9] = 0x76;
        }
        PagesFromPayload(image);
        return image;
    }
    default: {
        ByteImage image = NewKs700Image();
        std::copy_n(data.begin(), std::min(data.size(), image.size()), image.begin());
        image[0] = 0x12;
        for (std::size_t i = 2; i < 6; ++i)
            image[i] %= 10;
        return image;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    loadAndStore(bytes);
    if (size > 0)
        loadAndStore(overlay(data[0], bytes.subspan(1)));
    return 0;
}
