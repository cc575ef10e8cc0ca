#include "links/sim/PagedMemory.h"

#include <stdexcept>

namespace tkm::sim {

std::vector<uint8_t> paddedMemory(std::vector<uint8_t> image, std::size_t size,
                                  const char* tooLong) {
    if (image.size() > size)
        throw std::invalid_argument(tooLong);
    image.resize(size, 0xFF);
    return image;
}

void copyScratchpadToPage(std::vector<uint8_t>& memory, std::span<const uint8_t> scratchpad,
                          uint16_t ta, uint8_t es, uint8_t offsetMask) {
    const std::size_t page = ta & ~offsetMask & (memory.size() - 1);
    for (std::size_t offset = ta & offsetMask; offset <= (es & offsetMask); ++offset)
        memory[page + offset] = scratchpad[offset];
}

} // namespace tkm::sim
