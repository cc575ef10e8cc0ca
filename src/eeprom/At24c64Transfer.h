#pragma once
// Whole-image transfers to and from an AT24C64, one byte per adapter call.

#include "eeprom/At24c64Adapter.h"

#include <chrono>
#include <functional>
#include <span>

namespace tkm {

struct At24c64Hooks {
    // Called after every 32 bytes read with the number of 32-byte pages done less one.
    std::function<void(int position)> progress;
    // Keeps the window alive; called after every 32 bytes.
    std::function<void()> pump;
    // Called after every 32 bytes written; the pause lets the adapter keep up.
    std::function<void(std::chrono::milliseconds)> sleep;
};

constexpr std::chrono::milliseconds At24c64PagePause{50};

// Reads all 8192 bytes into `image` (which must hold exactly that many). A byte the adapter
// fails to deliver keeps what `image` held at that address.
void readAt24c64(At24c64Adapter& adapter, std::span<uint8_t> image, const At24c64Hooks& hooks);

// Writes all 8192 bytes of `image`; a refused byte stops the transfer with "Ошибка записи",
// leaving the bytes written so far in the EEPROM.
void writeAt24c64(At24c64Adapter& adapter, std::span<const uint8_t> image,
                  const At24c64Hooks& hooks);

} // namespace tkm
