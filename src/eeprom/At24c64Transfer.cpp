/*
 * Moves a whole 8192-byte image between an adapter and memory, one byte at a time in address
 * order, and calls the optional hooks at the end of each 32-byte page. Reads ignore the adapter's
 * results. Writes stop with an AppError at the first refused byte.
 */
#include "eeprom/At24c64Transfer.h"

#include "core/Errors.h"

namespace tkm {

namespace {

// True for the last byte of each page: addresses 31, 63, and so on up to 8191.
bool endsPage(std::size_t address) {
    return address % At24c64PageSize == At24c64PageSize - 1;
}

// Calls a hook only when it is set, so callers may leave any of the three hooks empty.
template <typename F, typename... Args> void call(const F& hook, Args... args) {
    if (hook)
        hook(args...);
}

} // namespace

void readAt24c64(At24c64Adapter& adapter, std::span<uint8_t> image, const At24c64Hooks& hooks) {
    require(image.size() == At24c64Size, "At24c64Transfer");
    for (std::size_t address = 0; address < At24c64Size; ++address) {
        adapter.readByte(static_cast<uint16_t>(address), &image[address]);
        if (endsPage(address)) {
            // The value is the page index, so address 31 reports 0 and address 8191 reports 255.
            call(hooks.progress, static_cast<int>(address / At24c64PageSize));
            call(hooks.pump);
        }
    }
}

void writeAt24c64(At24c64Adapter& adapter, std::span<const uint8_t> image,
                  const At24c64Hooks& hooks) {
    require(image.size() == At24c64Size, "At24c64Transfer");
    for (std::size_t address = 0; address < At24c64Size; ++address) {
        // Address 0 is written first, so a failure at address n leaves bytes 0..n-1 written.
        if (adapter.writeByte(static_cast<uint16_t>(address), image[address]) != 0)
            throw AppError("Ошибка записи");
        if (endsPage(address)) {
            call(hooks.pump);
            call(hooks.sleep, At24c64PagePause);
        }
    }
}

} // namespace tkm
