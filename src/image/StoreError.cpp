#include "image/StoreError.h"

namespace tkm {

// Names where a store refusal points, and the exception class name reported for each kind of
// refusal.
std::string StoreTarget::describe() const {
    // A known cell outranks the kind, so keyCell(2, "X") describes itself as "keys[2].X", not
    // "keys page".
    if (!cell.empty())
        return cell;
    switch (kind) {
    case Kind::Control:
        return "control " + control;
    case Kind::KeysPage:
        return "keys page";
    case Kind::FlatsPage:
        return "flats page";
    case Kind::None:
        break;
    }
    return {};
}

const char* StoreError::className() const noexcept {
    switch (kind_) {
    case Kind::Conversion:
        return "EConvertError";
    case Kind::Range:
        return "ERangeError";
    // Check, the store-rule kind, falls through to the generic name.
    case Kind::Check:
        break;
    }
    return "Exception";
}

} // namespace tkm
