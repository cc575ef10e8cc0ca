#pragma once
// Tells the three image layouts apart.

#include <cstdint>
#include <span>

namespace tkm {

enum class ImageFormat { Unknown, Kbx, CallPanel, Ks700 };

// The first layout whose marks the image carries, tested KBX, call panel, KS700 in this order.
// Only the first 128 bytes are looked at; shorter images are Unknown.
ImageFormat recogniseFormat(std::span<const uint8_t> image);

} // namespace tkm
