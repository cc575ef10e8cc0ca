#pragma once
// Fitting a key carried over from another site to the key format of the open image.

#include "image/FormatRecognition.h"

#include <string>
#include <string_view>

namespace tkm {

// The key text `key` (6 digits from a call panel, 8 from a KBX, 16 from a KS700 or a reader)
// as the layout `format` holds keys: 6 digits for a call panel, 8 for a KBX, 16 for a KS700.
// Empty when the key cannot be fitted (a short key for a KS700, any other length).
std::string convertTransferredKey(std::string_view key, ImageFormat format);

} // namespace tkm
