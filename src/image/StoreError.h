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
    std::string cell;    // the table cell on a page, when known: "flats[3].PF010"

    static StoreTarget none() { return {}; }
    static StoreTarget at(std::string controlName) {
        return {Kind::Control, std::move(controlName), {}};
    }
    static StoreTarget keysPage() { return {Kind::KeysPage, {}, {}}; }
    static StoreTarget flatsPage() { return {Kind::FlatsPage, {}, {}}; }
    // A cell of the keys or flats table, by row (from 0) and column name.
    static StoreTarget keyCell(std::size_t row, const std::string& column) {
        return {Kind::KeysPage, {}, "keys[" + std::to_string(row) + "]." + column};
    }
    static StoreTarget flatCell(std::size_t row, const std::string& column) {
        return {Kind::FlatsPage, {}, "flats[" + std::to_string(row) + "]." + column};
    }

    // "control registrationNumber", "keys page", "flats page", the cell ("flats[3].PF010")
    // when known, or "" for none.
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
