#pragma once
// Transfers of a DS1977 iButton (a password-protected 32-kbyte EEPROM): the 511 user pages of
// 64 bytes, 32704 bytes in all; the password page is never touched. The read is one
// password-protected READ MEMORY with a CRC-16 per page; the write goes page by page through
// the scratchpad with retries. Neither pumps messages.

#include "links/OneWireNetwork.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tkm {

constexpr const char* DS1977Module = "DS1977Unit";
constexpr std::size_t DS1977ImageSize = 32704;

// The password sent with READ MEMORY and COPY SCRATCHPAD. It comes from the settings; a
// device whose password checking is off accepts any value, the default eight zero bytes too.
using AccessPassword = std::array<uint8_t, 8>;
// 16 hexadecimal digits, first byte first; nullopt for anything else.
std::optional<AccessPassword> parseAccessPassword(std::string_view hex);

// Blocks for the given time; empty means a real sleep.
using SleepFor = std::function<void(std::chrono::microseconds)>;

// How long the strong pull-up is held: before a read page, and for a copy (programming time).
constexpr std::chrono::microseconds DS1977ReadPowerTime{3000};
constexpr std::chrono::microseconds DS1977CopyPowerTime{25000};

void readDs1977(OneWireNetwork* network, std::vector<uint8_t>& image,
                const AccessPassword& password, const SleepFor& sleep = {});
void writeDs1977(OneWireNetwork* network, const std::vector<uint8_t>& image,
                 const AccessPassword& password, const SleepFor& sleep = {});

} // namespace tkm
