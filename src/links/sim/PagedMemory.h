#pragma once
// Memory of the simulated scratchpad devices: written a page at a time through the scratchpad.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tkm::sim {

// `image` padded with 0xFF to `size` bytes; raises std::invalid_argument(`tooLong`) when it is
// longer.
std::vector<uint8_t> paddedMemory(std::vector<uint8_t> image, std::size_t size,
                                  const char* tooLong);

// Copies the scratchpad into the page the target address `ta` names, from the target's offset
// in the page up to the ending offset in `es`. `offsetMask` selects the offset bits.
void copyScratchpadToPage(std::vector<uint8_t>& memory, std::span<const uint8_t> scratchpad,
                          uint16_t ta, uint8_t es, uint8_t offsetMask);

} // namespace tkm::sim
