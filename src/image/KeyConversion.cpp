#include "image/KeyConversion.h"

namespace tkm {

std::string convertTransferredKey(std::string_view key, ImageFormat format) {
    // A full 64-bit ROM id is CRC, six serial bytes and family code; the short formats keep
    // the low serial bytes, which sit just before the family code.
    switch (format) {
    case ImageFormat::CallPanel:
        switch (key.size()) {
        case 6:
            return std::string(key);
        case 8:
            return std::string(key.substr(2));
        case 16:
            return std::string(key.substr(8, 6));
        default:
            return {};
        }
    case ImageFormat::Kbx:
        switch (key.size()) {
        case 6:
            return "00" + std::string(key);
        case 8:
            return std::string(key);
        case 16:
            return std::string(key.substr(6, 8));
        default:
            return {};
        }
    case ImageFormat::Ks700:
        return key.size() == 16 ? std::string(key) : std::string();
    case ImageFormat::Unknown:
        return {};
    }
    return {};
}

} // namespace tkm
