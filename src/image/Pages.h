#pragma once
// Call-panel style memory: 256 pages whose bytes 0..30 are data and byte 31 a recordChecksum.
// The data bytes joined in page order form the 7936-byte payload.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tkm {

// Image offset of payload offset `offset`.
constexpr std::size_t imageOffsetOfPayload(std::size_t offset) {
    return 32 * (offset / 31) + offset % 31;
}

// In place on an 8192-byte copy: gathers the data bytes into the first 7936 bytes.
void payloadFromPages(std::span<uint8_t> copy);

// In place, the reverse: spreads the payload over the pages and sets every page's check.
void pagesFromPayload(std::span<uint8_t> copy);

// Sets byte 31 of every page of an 8192-byte image to the recordChecksum of bytes 0..30.
void setRecordChecksums(std::span<uint8_t> image);

} // namespace tkm
