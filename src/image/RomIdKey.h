#pragma once
// The part of a touched key's ROM id text that a device layout stores as the key.

#include "image/FormatRecognition.h"

#include <string>
#include <string_view>

namespace tkm {

// `romId` is 16 hexadecimal digits: CRC byte, serial number (most significant byte first),
// family code. Call panels keep the three least significant serial bytes (digits 9..14), the
// KBX the four least significant (digits 7..14), the KS700 the whole id. Any other text, and
// any text for an unknown layout, is returned as it is.
std::string keyFromRomId(ImageFormat format, std::string_view romId);

} // namespace tkm
