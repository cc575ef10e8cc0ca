/*
 * Turns editor contents into single EditorValue cells. A settings control is read through its
 * member pointer, and flats and key rows become vectors of cells in column order. valueText
 * renders any cell as a line of text. Empty optionals become the null alternative, so a missing
 * [№] and a missing KS700 mode both print as "—".
 */
#include "image/EditorValues.h"

#include <string_view>

namespace tkm {

namespace {

// An empty optional yields the default-constructed variant, which is std::monostate.
EditorValue optionalValue(const std::optional<int>& value) {
    return value ? EditorValue(*value) : EditorValue();
}

} // namespace

template <class Settings>
EditorValue controlValue(const Settings& settings, const ControlField<Settings>& control) {
    return std::visit(
        [&](auto member) -> EditorValue {
            // member is a pointer to a member of whichever type the variant holds, so the branch
            // below is chosen at compile time by that type.
            const auto& value = settings.*member;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::optional<int>>) {
                return optionalValue(value);
            } else if constexpr (std::is_same_v<V, int>) {
                // Only the control named ProductCode is turned into its item text, and only for an
                // index inside items; e.g. index 4 of the model list gives "MK513", while an index
                // outside the list falls through to the plain number.
                if (std::string_view(control.name) == "ProductCode" && value >= 0 &&
                    static_cast<std::size_t>(value) < control.items.size())
                    return std::string(control.items[static_cast<std::size_t>(value)]);
                return value;
            } else {
                return value;
            }
        },
        control.member);
}

template EditorValue controlValue(const KbxSettings&, const ControlField<KbxSettings>&);
template EditorValue controlValue(const CallPanelSettings&, const ControlField<CallPanelSettings>&);
template EditorValue controlValue(const Ks700Settings&, const ControlField<Ks700Settings>&);

std::vector<EditorValue> flatValues(const CallPanelFlat& flat) {
    return {
        flat.number,          flat.PF010,          flat.PF020, flat.PF030,    flat.PF040,
        flat.PF050,           flat.individualCode, flat.PF060, flat.callCode, flat.commutatorNumber,
        flat.commutatorOutput};
}

std::vector<EditorValue> flatValues(const Ks700Flat& flat) {
    return {flat.number, flat.switchedOff, flat.code};
}

std::vector<EditorValue> keyValues(const KeyRow& key, bool withCallCode) {
    std::vector<EditorValue> values{key.key, optionalValue(key.flat)};
    if (withCallCode)
        values.push_back(optionalValue(key.callCode));
    return values;
}

std::string valueText(const EditorValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return "—";
            else if constexpr (std::is_same_v<V, bool>)
                return v ? "да" : "нет";
            else if constexpr (std::is_same_v<V, int>)
                return std::to_string(v);
            else
                return v.empty() ? "«»" : v;
        },
        value);
}

} // namespace tkm
