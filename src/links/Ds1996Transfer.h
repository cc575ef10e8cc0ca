#pragma once
// Whole-memory transfers of a DS1996 iButton (8192 bytes, 32-byte pages) on the reader of a
// session: a read in two passes that must agree, and a page-by-page write through the
// scratchpad with every step checked. Both pump the caller's message queue as they go.

#include "links/OneWireNetwork.h"

#include <functional>
#include <vector>

namespace tkm {

constexpr const char* DS1996Module = "DS1996Unit";
constexpr std::size_t DS1996ImageSize = 8192;
constexpr uint8_t DS1996Family = 0x0C;
// Bytes read at most while waiting for the end of a copy; a copy takes far less than one.
constexpr int DS1996CopyWaitLimit = 64;

// A write that stopped part-way, at page `page` (1..256): the iButton holds the new image up to
// that page and is to be written again. The text says all of that to the engineer.
class Ds1996WriteInterrupted : public AppError {
  public:
    explicit Ds1996WriteInterrupted(int page);
    int page() const noexcept { return page_; }

  private:
    int page_;
};

// Processes the pending window messages once; empty means nothing to pump.
using PumpMessages = std::function<void()>;

// Address >= 0: command, TA1, TA2; -1: reset first (false when nobody answers) and the command
// alone; -2 or below: the command alone. Then |count| bytes: read slots copied to `data` when
// count > 0, the bytes at `data` when count < 0. True when the whole frame went through.
bool sendCommand(OneWireNetwork& network, uint8_t command, int32_t count, uint8_t* data,
                 int32_t address);
// Reset and READ ROM; false when no device answered or the exchange was short.
bool readRom(OneWireNetwork& network, RomId& id);

// Reads the whole memory twice in blocks of `blockSize` bytes (a divisor of 8192) and leaves
// the verified 8192 bytes in `image`; pumps once per block.
void readDs1996(OneWireNetwork* network, int blockSize, std::vector<uint8_t>& image,
                const PumpMessages& pump = {});
// Writes the 8192 bytes of `image` page by page; pumps once per page. A step of the write that
// fails raises Ds1996WriteInterrupted with its page.
void writeDs1996(OneWireNetwork* network, const std::vector<uint8_t>& image,
                 const PumpMessages& pump = {});

} // namespace tkm
