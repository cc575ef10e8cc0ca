#include "ControlTables.h"

#include "StoreError.h"

#include <array>
#include <string_view>

namespace tkm {

namespace {

constexpr std::array<const char*, 3> kbxCommandItems{"Чтение", "Запись", "Запрет"};
constexpr std::array<const char*, 5> productCodeItems{"", "MK510", "MK610", "MK620", "MK513"};
constexpr std::array<const char*, 16> lockTimeItems{
    "0 секунд",  "1 секунда", "2 секунды", "3 секунды", "4 секунды", "5 секунд",
    "6 секунд",  "7 секунд",  "8 секунд",  "9 секунд",  "10 секунд", "11 секунд",
    "12 секунд", "13 секунд", "14 секунд", "15 секунд"};
constexpr std::array<const char*, 3> metacomItems{"Монополия", "Запрет", "Разрешение"};
constexpr std::array<const char*, 3> dallasItems{"Запрет", "Монополия", "Разрешение"};
constexpr std::array<const char*, 3> individualModeItems{"Запретить", "Один абонент", "Разрешить"};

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
    return {name, ControlKind::List, member, items, 0, static_cast<int>(N) - 1, nullptr};
}
template <class S> ControlField<S> number(const char* name, int S::*member, int lo, int hi) {
    return {name, ControlKind::Number, member, {}, lo, hi, nullptr};
}

using K = KbxSettings;
const std::array<ControlField<K>, 15> kbxControls{{
    list("cxComboBoxKBX_Command", &K::cxComboBoxKBX_Command, kbxCommandItems),
    text("cxMaskEditPass", &K::cxMaskEditPass),
    text("cxMaskEdit1", &K::cxMaskEdit1),
    text("cxMaskEdit2", &K::cxMaskEdit2),
    text("cxMaskEdit3", &K::cxMaskEdit3),
    text("cxMaskEdit4", &K::cxMaskEdit4),
    check("cxCheckBox1", &K::cxCheckBox1),
    check("cxCheckBox2", &K::cxCheckBox2),
    check("cxCheckBox3", &K::cxCheckBox3),
    check("cxCheckBox4", &K::cxCheckBox4),
    number("cxSpinEditTime", &K::cxSpinEditTime, 0, 255),
    check("cxCheckBoxDS1996Master", &K::cxCheckBoxDS1996Master),
    check("cxCheckBoxAddKeysDisable", &K::cxCheckBoxAddKeysDisable),
    check("cxCheckBoxPass", &K::cxCheckBoxPass),
    number("cxSpinEditKeyLen", &K::cxSpinEditKeyLen, 3, 4),
}};

using C = CallPanelSettings;
const std::array<ControlField<C>, 19> callPanelControls{{
    {"ProductCode", ControlKind::List, &C::ProductCode, productCodeItems, 1, 4, nullptr},
    text("RegNumber", &C::RegNumber),
    text("ProgramCode", &C::ProgramCode),
    list("LockTime", &C::LockTime, lockTimeItems),
    check("PanelSoundEnabled", &C::PanelSoundEnabled),
    check("OpenDoorSoundDisabled", &C::OpenDoorSoundDisabled),
    check("IndividualCodeEnabled", &C::IndividualCodeEnabled),
    check("CommonOpenCodeEnabled", &C::CommonOpenCodeEnabled),
    check("WalkThrough", &C::WalkThrough),
    check("AutoAddKeysDisable", &C::AutoAddKeysDisable),
    list("ComboMetacom", &C::ComboMetacom, metacomItems),
    list("ComboTM08", &C::ComboTM08, metacomItems),
    list("ComboDallas", &C::ComboDallas, dallasItems),
    text("CommonOpenCode", &C::CommonOpenCode, digits),
    number("FirstFlat", &C::FirstFlat, 0, 65535),
    number("ConciergeNumber", &C::ConciergeNumber, 0, 65536),
    number("DispatcherNumber", &C::DispatcherNumber, 0, 65536),
    number("Loudness", &C::Loudness, 0, 32),
    number("CommutatorAddressAdd", &C::CommutatorAddressAdd, 0, 15),
}};

using S = Ks700Settings;
const std::array<ControlField<S>, 8> ks700Controls{{
    text("cxMaskEditSerialNumber", &S::cxMaskEditSerialNumber),
    text("cxMaskEditPassword0", &S::cxMaskEditPassword0),
    text("cxMaskEditPassword1", &S::cxMaskEditPassword1),
    text("cxMaskEditPassCRC", &S::cxMaskEditPassCRC, digits),
    check("cxCheckBoxPassCRC", &S::cxCheckBoxPassCRC),
    list("cxComboBoxIndividualOpenMode", &S::cxComboBoxIndividualOpenMode, individualModeItems),
    number("cxSpinEditDoorTime", &S::cxSpinEditDoorTime, 0, 255),
    check("cxCheckBoxBeepRoomEnable", &S::cxCheckBoxBeepRoomEnable),
}};

[[noreturn]] void refuse(const char* control) {
    throw StoreError("Range check error", StoreTarget::at(control), StoreError::Kind::Range);
}

} // namespace

std::span<const ControlField<KbxSettings>> KbxControls() {
    return kbxControls;
}
std::span<const ControlField<CallPanelSettings>> CallPanelControls() {
    return callPanelControls;
}
std::span<const ControlField<Ks700Settings>> Ks700Controls() {
    return ks700Controls;
}
std::span<const char* const> ProductCodeItems() {
    return productCodeItems;
}
std::span<const char* const> LockTimeItems() {
    return lockTimeItems;
}

template <class Settings>
void CheckControlValues(const Settings& settings,
                        std::span<const ControlField<Settings>> controls) {
    for (const auto& control : controls) {
        std::visit(
            [&](auto member) {
                const auto& value = settings.*member;
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, int>) {
                    if (value < control.minimum || value > control.maximum)
                        refuse(control.name);
                } else if constexpr (std::is_same_v<V, std::optional<int>>) {
                    if (value && (*value < control.minimum || *value > control.maximum))
                        refuse(control.name);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    if (control.allowedChars &&
                        value.find_first_not_of(control.allowedChars) != std::string::npos)
                        refuse(control.name);
                }
            },
            control.member);
    }
}

template void CheckControlValues(const KbxSettings&, std::span<const ControlField<KbxSettings>>);
template void CheckControlValues(const CallPanelSettings&,
                                 std::span<const ControlField<CallPanelSettings>>);
template void CheckControlValues(const Ks700Settings&,
                                 std::span<const ControlField<Ks700Settings>>);

} // namespace tkm
