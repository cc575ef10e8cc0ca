#include "image/RomIdKey.h"

namespace tkm {

// Cuts the stored key out of a 16-character ROM id text by layout. Call panels take characters
// 8..13 and the KBX characters 6..13, both counted from 0.
std::string keyFromRomId(ImageFormat format, std::string_view romId) {
    if (romId.size() != 16)
        return std::string(romId);
    switch (format) {
    case ImageFormat::CallPanel:
        return std::string(romId.substr(8, 6));
    case ImageFormat::Kbx:
        return std::string(romId.substr(6, 8));
    case ImageFormat::Ks700:
    case ImageFormat::Unknown:
        break;
    }
    return std::string(romId);
}

} // namespace tkm
