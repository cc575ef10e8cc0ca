/*
 * Turns a call panel's program code identifier into the settings controls that stay enabled and,
 * for "HU" codes, a numeric program version. Identification starts from every control enabled
 * except the three walk-through ones. It then applies either a fixed rule for the two special
 * identifiers, or the version-range rule whose flags switch single controls or the filter group
 * off, or the walk-through trio on. An identifier it cannot place raises AppError, which
 * isKnownProgramCode turns into false.
 */
#include "image/ProgramCode.h"

#include "core/Errors.h"
#include "image/TextNumbers.h"

#include <array>
#include <initializer_list>

namespace tkm {

namespace {

// Every control of the call-panel settings panel whose enabled state identification sets.
// The three filter lists follow their group box.
constexpr const char* panelControls[] = {"ProductCode",
                                         "RegNumber",
                                         "ProgramCode",
                                         "LockTime",
                                         "PanelSoundEnabled",
                                         "OpenDoorSoundDisabled",
                                         "IndividualCodeEnabled",
                                         "CommonOpenCodeEnabled",
                                         "WalkThrough",
                                         "AutoAddKeysDisable",
                                         "GroupBox1",
                                         "ComboMetacom",
                                         "ComboTM08",
                                         "ComboDallas",
                                         "CommonOpenCode",
                                         "FirstFlat",
                                         "ConciergeNumber",
                                         "DispatcherNumber",
                                         "Loudness",
                                         "CommutatorAddressAdd",
                                         "cxButtonNewCode",
                                         "cxButtonFlags",
                                         "cxCheckBox5"};

// One firmware range. Each true flag turns its controls off, except walkThroughOn, which turns the
// walk-through controls on.
struct VersionRule {
    int first, last; // program version numbers, inclusive
    bool loudnessOff, soundOff, ringBackOff, filterOff, walkThroughOn;
};

// Versions not listed are unknown.
constexpr std::array<VersionRule, 16> versionRules{{
    {0x300, 0x304, true, false, true, true, false},
    {0x310, 0x315, false, true, true, true, false},
    {0x316, 0x32F, false, true, false, false, false},
    {0x330, 0x331, false, true, false, true, false},
    {0x33A, 0x33A, false, true, false, true, false},
    {0x332, 0x332, false, true, false, false, false},
    {0x33B, 0x33B, false, true, false, false, false},
    {0x333, 0x333, false, true, false, false, true},
    {0x350, 0x350, false, true, true, true, false},
    {0x400, 0x408, true, false, true, true, false},
    {0x409, 0x40D, false, true, false, true, false},
    {0x40E, 0x41F, false, true, false, false, false},
    {0x420, 0x428, true, false, true, true, false},
    {0x429, 0x42D, false, true, false, true, false},
    {0x42E, 0x42F, false, true, false, false, false},
    {0x460, 0x46F, false, true, false, false, false},
}};

// Writes into the map, so a later call overrides an earlier one for the same name; this is how the
// rules narrow the all-enabled start.
void setEnabled(ProgramIdentification& result, std::initializer_list<const char*> names,
                bool state) {
    for (const char* name : names)
        result.enabled[name] = state;
}

void disableFilterGroup(ProgramIdentification& result) {
    setEnabled(result, {"GroupBox1", "ComboMetacom", "ComboTM08", "ComboDallas"}, false);
}

[[noreturn]] void unknownIdentifier(std::string_view identifier) {
    throw AppError("Неизвестный идентификатор кода программы " + std::string(identifier));
}

} // namespace

ProgramIdentification identifyProgramCode(std::string_view identifier, int& programVersion) {
    ProgramIdentification result;
    // Every control starts enabled, then the walk-through trio is disabled, because only a rule
    // with walkThroughOn turns it back on.
    for (const char* name : panelControls)
        result.enabled[name] = true;
    setEnabled(result, {"WalkThrough", "CommutatorAddressAdd", "AutoAddKeysDisable"}, false);

    // The two fixed identifiers return before the version parse, so they leave programVersion
    // untouched and refreshesFirstFlatLabel false. "HU40_" must be caught here because '_' is not
    // a hexadecimal digit.
    if (identifier == "HA510") {
        setEnabled(result, {"Loudness", "OpenDoorSoundDisabled"}, false);
        disableFilterGroup(result);
        return result;
    }
    if (identifier == "HU40_") {
        setEnabled(result, {"PanelSoundEnabled"}, false);
        return result;
    }
    // Requiring both five characters and five bytes admits only single-byte characters, so the
    // digits after "HU" are exactly identifier.substr(2).
    if (charCount(identifier) != 5 || identifier.size() != 5 || identifier.substr(0, 2) != "HU")
        unknownIdentifier(identifier);
    // For example, "HU333" parses to 0x333 = 819, while "HU3G3" fails and is refused.
    const auto version = parseHex(identifier.substr(2));
    if (!version)
        unknownIdentifier(identifier);
    programVersion = static_cast<int>(*version);

    // The loop keeps the last range that contains the version. For 819 that is the 0x333 rule: it
    // disables PanelSoundEnabled and enables WalkThrough, AutoAddKeysDisable and
    // CommutatorAddressAdd. A version such as 0x334 falls in no range and is refused.
    const VersionRule* rule = nullptr;
    for (const auto& candidate : versionRules)
        if (programVersion >= candidate.first && programVersion <= candidate.last)
            rule = &candidate;
    if (!rule)
        unknownIdentifier(identifier);
    if (rule->loudnessOff)
        setEnabled(result, {"Loudness"}, false);
    if (rule->soundOff)
        setEnabled(result, {"PanelSoundEnabled"}, false);
    if (rule->ringBackOff)
        setEnabled(result, {"OpenDoorSoundDisabled"}, false);
    if (rule->filterOff)
        disableFilterGroup(result);
    if (rule->walkThroughOn)
        setEnabled(result, {"WalkThrough", "AutoAddKeysDisable", "CommutatorAddressAdd"}, true);
    // Only identifications that pass through a version rule report that the first-flat label rule
    // ran.
    result.refreshesFirstFlatLabel = true;
    return result;
}

// The version written by identification is discarded here; only whether AppError was raised
// matters.
bool isKnownProgramCode(std::string_view identifier) {
    int version = 0;
    try {
        identifyProgramCode(identifier, version);
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// Only product code 4 has walk-through wording, and its text depends on the tick; every other
// product gets the plain first-flat text.
std::string firstFlatLabel(int productCode, bool walkThrough) {
    if (productCode != 4)
        return "Первая квартира";
    return walkThrough ? "Смещение начального кода вызова" : "Начальный сквозной код вызова";
}

// Clamps into 1..9: 0 or -3 becomes 1, 12 becomes 9, and 5 stays 5.
int allowedLockTimeItem(int itemIndex) {
    if (itemIndex < 1)
        return 1;
    return itemIndex > 9 ? 9 : itemIndex;
}

} // namespace tkm
