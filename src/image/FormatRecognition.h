#pragma once
// Tells the three image layouts apart.

#include <cstdint>
#include <span>
#include <string>

namespace tkm {

enum class ImageFormat { Unknown, Kbx, CallPanel, Ks700 };

// The first layout whose marks the image carries, tested KBX, call panel, KS700 in this order.
// Only the first 128 bytes are looked at; shorter images are Unknown.
ImageFormat recogniseFormat(std::span<const uint8_t> image);

// The device an image is for, told by its marks alone, without loading it: "KBX", "MK510",
// "MK610", "MK620", "MK513" (the call panel's product code) or "KS700"; empty for an image of
// no editable layout or length, or a product code no panel uses.
std::string imageModel(std::span<const uint8_t> image);

// The program identifier a call panel's image carries (5 glyph characters), read from its marks
// alone, whether a known firmware uses it or not; empty for an image of another layout.
std::string imageProgramCode(std::span<const uint8_t> image);
// The same of an image known to be a call panel's.
std::string callPanelProgramCode(std::span<const uint8_t> image);

} // namespace tkm
