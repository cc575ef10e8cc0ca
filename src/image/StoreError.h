#pragma once
// A refusal of the store, carrying where the editor should take the user: a settings control,
// the keys page or the flats page.

#include "core/Errors.h"

#include <string>

namespace tkm {

struct StoreTarget {
    enum class Kind { None, Control, KeysPage, FlatsPage };
    Kind kind = Kind::None;
    std::string control; // component name, for Kind::Control

    static StoreTarget none() { return {}; }
    static StoreTarget at(std::string controlName) {
        return {Kind::Control, std::move(controlName)};
    }
    static StoreTarget keysPage() { return {Kind::KeysPage, {}}; }
    static StoreTarget flatsPage() { return {Kind::FlatsPage, {}}; }

    // "control registrationNumber", "keys page", "flats page" or "" for none.
    std::string describe() const;
    bool operator==(const StoreTarget&) const = default;
};

class StoreError : public AppError {
  public:
    enum class Kind {
        Check,      // a rule of the store
        Conversion, // a text that should be a number is none
        Range,      // a value the control cannot hold
    };

    StoreError(const std::string& message, StoreTarget target, Kind kind = Kind::Check)
        : AppError(message), target_(std::move(target)), kind_(kind) {}

    const StoreTarget& target() const noexcept { return target_; }
    Kind kind() const noexcept { return kind_; }
    const char* className() const noexcept override;

  private:
    StoreTarget target_;
    Kind kind_;
};

} // namespace tkm
