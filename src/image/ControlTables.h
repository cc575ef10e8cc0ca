#pragma once
// The settings controls of each panel as data: component name, kind, the member that holds the
// value, the list texts and the values the control can hold. The editor binds widgets by these
// names; armctl prints and reads them; the encoders check values against them.

#include "image/EditorContents.h"

#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tkm {

enum class ControlKind {
    Text,   // mask or text field
    Check,  // tick box
    List,   // fixed list, value = item index
    Number, // spin field
};

template <class Settings> struct ControlField {
    const char* name = nullptr;
    ControlKind kind = ControlKind::Text;
    std::variant<std::string Settings::*, bool Settings::*, int Settings::*,
                 std::optional<int> Settings::*>
        member;
    std::span<const char* const> items; // list texts, for ControlKind::List
    // Values the store accepts, for lists and numbers: the widget's range widened to whatever a
    // load can put into the control (a spin box may show a narrower range).
    int minimum = 0;
    int maximum = 0;
    const char* allowedChars = nullptr; // for texts whose every character must be one of these
};

std::span<const ControlField<KbxSettings>> kbxControls();
std::span<const ControlField<CallPanelSettings>> callPanelControls();
std::span<const ControlField<Ks700Settings>> ks700Controls();

// The list texts of the controls that are lists.
std::span<const char* const> productCodeItems(); // "", "MK510", "MK610", "MK620", "MK513"
std::span<const char* const> lockTimeItems();    // "0 секунд" ... "15 секунд"

// Raises a StoreError (Kind::Range, at the control) for the first value a control cannot hold.
template <class Settings>
void checkControlValues(const Settings& settings, std::span<const ControlField<Settings>> controls);

} // namespace tkm
