#pragma once
// One look at the reader, as the status bar shows it: the touched key's ROM id, "нет ключа",
// or the line's trouble.

#include "links/OneWireNetwork.h"

#include <string>

namespace tkm {

inline constexpr const char* NoKeyText = "нет ключа";
inline constexpr const char* ShortedLineText = "замыкание в линии";
// The session's text for a reset that found the line shorted.
inline constexpr const char* ShortedNetworkError = "1-Wire network is shorted.";
// Length of a clean ROM id text: 16 hexadecimal digits and nothing after them.
constexpr std::size_t RomIdTextLength = 16;

// Reset, then READ ROM with eleven read slots in one block. The id is written CRC byte first
// and family code last, then " плохой" when its CRC-8 fails and " !!!" when the frame's
// command byte or trailing read slots came back wrong (a garbled or doubled answer).
// Errors of the session become their text; nothing is raised.
std::string pollReader(OneWireNetwork& network);

// The text a poll failure shows: a shorted line in Russian, every other text as it is.
std::string pollErrorText(const std::string& message);

} // namespace tkm
