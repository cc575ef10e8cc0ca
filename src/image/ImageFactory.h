#pragma once
// Fresh images of each layout, as a newly set-up device holds them: valid settings, no keys.
// They seed new site records, samples and tests.

#include "image/ImageGeometry.h"

#include <string_view>

namespace tkm {

ByteImage newKbxImage();

// A call panel of `productCode` (1..4) running the firmware `programCode` (5 glyph characters).
ByteImage newCallPanelImage(int productCode, std::string_view programCode);

ByteImage newKs700Image();

} // namespace tkm
