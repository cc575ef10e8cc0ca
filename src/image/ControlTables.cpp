/*
 * Describes each settings form as a table of controls. Each entry binds a control name to a
 * settings member, with its kind, list items, allowed range and allowed characters.
 * checkControlValues walks one of these tables and throws a Range StoreError naming the first
 * control whose value is out of bounds. The builder helpers derive the range from the kind: 0..1
 * for checks and 0..items-1 for lists.
 */
#include "image/ControlTables.h"

#include "image/StoreError.h"

#include <array>
#include <string_view>

namespace tkm {

namespace {

constexpr std::array<const char*, 3> kbxCommandItems{"Чтение", "Запись", "Запрет"};
// Index 0 is blank, so the ProductCode entry below sets its range to 1..4 itself.
constexpr std::array<const char*, 5> productCodeItemsTable{"", "MK510", "MK610", "MK620", "MK513"};
// Sixteen entries cover the four-bit lock-time nibble, so the check accepts 0..15.
// storeCallPanelImage keeps the old value for anything outside 1..9.
constexpr std::array<const char*, 16> lockTimeItemsTable{
    "0 секунд",  "1 секунда", "2 секунды", "3 секунды", "4 секунды", "5 секунд",
    "6 секунд",  "7 секунд",  "8 секунд",  "9 секунд",  "10 секунд", "11 секунд",
    "12 секунд", "13 секунд", "14 секунд", "15 секунд"};
constexpr std::array<const char*, 3> metacomItems{"Монополия", "Запрет", "Разрешение"};
// Dallas orders its items differently from Metacom, so the same index means a different choice in
// each list. TM08 reuses the Metacom items.
constexpr std::array<const char*, 3> dallasItems{"Запрет", "Монополия", "Разрешение"};
constexpr std::array<const char*, 3> individualModeItems{"Запретить", "Один абонент", "Разрешить"};

// Allowed characters for the open-code texts. An empty text passes, since it contains no
// disallowed character.
constexpr const char* digits = "0123456789";

template <class S>
ControlField<S> text(const char* name, std::string S::*member, const char* allowed = nullptr) {
    return {name, ControlKind::Text, member, {}, 0, 0, allowed};
}
template <class S> ControlField<S> check(const char* name, bool S::*member) {
    return {name, ControlKind::Check, member, {}, 0, 1, nullptr};
}
template <class S, class M, std::size_t N>
ControlField<S> list(const char* name, M S::*member, const std::array<const char*, N>& items) {
    // For example, a three-item list accepts 0..2.
    return {name, ControlKind::List, member, items, 0, static_cast<int>(N) - 1, nullptr};
}
template <class S> ControlField<S> number(const char* name, int S::*member, int lo, int hi) {
    return {name, ControlKind::Number, member, {}, lo, hi, nullptr};
}

using K = KbxSettings;
const std::array<ControlField<K>, 15> kbxControlsTable{{
    list("cxComboBoxKBX_Command", &K::command, kbxCommandItems),
    text("cxMaskEditPass", &K::password),
    text("cxMaskEdit1", &K::masterKey1),
    text("cxMaskEdit2", &K::masterKey2),
    text("cxMaskEdit3", &K::masterKey3),
    text("cxMaskEdit4", &K::masterKey4),
    check("cxCheckBox1", &K::masterKey1Enabled),
    check("cxCheckBox2", &K::masterKey2Enabled),
    check("cxCheckBox3", &K::masterKey3Enabled),
    check("cxCheckBox4", &K::masterKey4Enabled),
    number("cxSpinEditTime", &K::lockTime, 0, 255),
    check("cxCheckBoxDS1996Master", &K::ds1996IsMasterKey),
    check("cxCheckBoxAddKeysDisable", &K::manualKeyAddingDisabled),
    check("cxCheckBoxPass", &K::writeWithoutPasswordCheck),
    number("cxSpinEditKeyLen", &K::keyDigits, 3, 4),
}};

using C = CallPanelSettings;
// ProductCode is built by hand because its range, 1..4, skips the blank first item.
const std::array<ControlField<C>, 19> callPanelControlsTable{{
    {"ProductCode", ControlKind::List, &C::productCode, productCodeItemsTable, 1, 4, nullptr},
    text("RegNumber", &C::registrationNumber),
    text("ProgramCode", &C::programCode),
    list("LockTime", &C::lockTime, lockTimeItemsTable),
    check("PanelSoundEnabled", &C::panelSoundEnabled),
    check("OpenDoorSoundDisabled", &C::openDoorSoundDisabled),
    check("IndividualCodeEnabled", &C::individualCodeEnabled),
    check("CommonOpenCodeEnabled", &C::commonOpenCodeEnabled),
    check("WalkThrough", &C::walkThroughNumbering),
    check("AutoAddKeysDisable", &C::autoAddKeysDisabled),
    list("ComboMetacom", &C::metacomFilter, metacomItems),
    list("ComboTM08", &C::tm08Filter, metacomItems),
    list("ComboDallas", &C::dallasFilter, dallasItems),
    text("CommonOpenCode", &C::commonOpenCode, digits),
    number("FirstFlat", &C::firstFlat, 0, 65535),
    number("ConciergeNumber", &C::conciergeNumber, 0, 65535), // two bytes each
    number("DispatcherNumber", &C::dispatcherNumber, 0, 65535),
    number("Loudness", &C::loudness, 0, 32),
    number("CommutatorAddressAdd", &C::commutatorAddressIncrement, 0, 15),
}};

using S = Ks700Settings;
// The password and serial texts have no allowed set, so only the common open code is checked for
// characters.
const std::array<ControlField<S>, 8> ks700ControlsTable{{
    text("cxMaskEditSerialNumber", &S::serialNumber),
    text("cxMaskEditPassword0", &S::engineerPassword),
    text("cxMaskEditPassword1", &S::systemPassword),
    text("cxMaskEditPassCRC", &S::commonOpenCode, digits),
    check("cxCheckBoxPassCRC", &S::commonOpenCodeEnabled),
    list("cxComboBoxIndividualOpenMode", &S::individualCodeMode, individualModeItems),
    number("cxSpinEditDoorTime", &S::lockTime, 0, 255),
    check("cxCheckBoxBeepRoomEnable", &S::flatCallbackEnabled),
}};

// The error names the control, so the form can point at the field concerned.
[[noreturn]] void refuse(const char* control) {
    throw StoreError("Range check error", StoreTarget::at(control), StoreError::Kind::Range);
}

} // namespace

std::span<const ControlField<KbxSettings>> kbxControls() {
    return kbxControlsTable;
}
std::span<const ControlField<CallPanelSettings>> callPanelControls() {
    return callPanelControlsTable;
}
std::span<const ControlField<Ks700Settings>> ks700Controls() {
    return ks700ControlsTable;
}
std::span<const char* const> productCodeItems() {
    return productCodeItemsTable;
}
std::span<const char* const> lockTimeItems() {
    return lockTimeItemsTable;
}

template <class Settings>
void checkControlValues(const Settings& settings,
                        std::span<const ControlField<Settings>> controls) {
    for (const auto& control : controls) {
        // Dispatches on the type of the member pointer. Bool members match none of the branches
        // below and are never checked.
        std::visit(
            [&](auto member) {
                const auto& value = settings.*member;
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, int>) {
                    if (value < control.minimum || value > control.maximum)
                        refuse(control.name);
                } else if constexpr (std::is_same_v<V, std::optional<int>>) {
                    // An empty optional passes.
                    if (value && (*value < control.minimum || *value > control.maximum))
                        refuse(control.name);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    // Strings are checked only for their characters, not their length.
                    if (control.allowedChars &&
                        value.find_first_not_of(control.allowedChars) != std::string::npos)
                        refuse(control.name);
                }
            },
            control.member);
    }
}

// Explicit instantiations for the three settings types, so the template body can stay in this
// file.
template void checkControlValues(const KbxSettings&, std::span<const ControlField<KbxSettings>>);
template void checkControlValues(const CallPanelSettings&,
                                 std::span<const ControlField<CallPanelSettings>>);
template void checkControlValues(const Ks700Settings&,
                                 std::span<const ControlField<Ks700Settings>>);

} // namespace tkm
