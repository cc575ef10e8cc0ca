/*
 * Converts an image in place between its paged form, where each page ends in a check byte, and a
 * packed payload. payloadFromPages slides each page's data down to close the gaps.
 * pagesFromPayload slides the data back up and then sets every page's check byte.
 */
#include "image/Pages.h"

#include "checksums/Checksums.h"
#include "core/Errors.h"
#include "image/ImageGeometry.h"

#include <cstring>

namespace tkm {

using namespace geometry;

void payloadFromPages(std::span<uint8_t> copy) {
    require(copy.size() == ImageSize, "Pages");
    // Page 0 is already in place. Going upward works because each page's data moves below its
    // source, into room that lower pages have already vacated.
    for (std::size_t page = 1; page < PageCount; ++page)
        std::memmove(copy.data() + PageDataSize * page, copy.data() + PageSize * page,
                     PageDataSize);
}

void pagesFromPayload(std::span<uint8_t> copy) {
    require(copy.size() == ImageSize, "Pages");
    // Going downward keeps each page's packed data from being overwritten before it moves. The
    // loop stops at page 1 because page 0 stays where it is.
    for (std::size_t page = PageCount - 1; page >= 1; --page)
        std::memmove(copy.data() + PageSize * page, copy.data() + PageDataSize * page,
                     PageDataSize);
    // After the spread, the check bytes still hold payload bytes, so every page's check is
    // recomputed.
    setRecordChecksums(copy);
}

void setRecordChecksums(std::span<uint8_t> image) {
    require(image.size() == ImageSize, "Pages");
    for (std::size_t page = 0; page < PageCount; ++page) {
        uint8_t* record = image.data() + PageSize * page;
        record[PageDataSize] = recordChecksum(record);
    }
}

} // namespace tkm
