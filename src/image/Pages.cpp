#include "Pages.h"

#include "CrcUnit.h"
#include "Errors.h"
#include "ImageGeometry.h"

#include <cstring>

namespace tkm {

using namespace geometry;

void PayloadFromPages(std::span<uint8_t> copy) {
    Require(copy.size() == ImageSize, "Pages");
    for (std::size_t page = 1; page < PageCount; ++page)
        std::memmove(copy.data() + PageDataSize * page, copy.data() + PageSize * page,
                     PageDataSize);
}

void PagesFromPayload(std::span<uint8_t> copy) {
    Require(copy.size() == ImageSize, "Pages");
    for (std::size_t page = PageCount - 1; page >= 1; --page)
        std::memmove(copy.data() + PageSize * page, copy.data() + PageDataSize * page,
                     PageDataSize);
    SetRecordChecksums(copy);
}

void SetRecordChecksums(std::span<uint8_t> image) {
    Require(image.size() == ImageSize, "Pages");
    for (std::size_t page = 0; page < PageCount; ++page) {
        uint8_t* record = image.data() + PageSize * page;
        record[PageDataSize] = RecordChecksum(record);
    }
}

} // namespace tkm
