/*
 * Checks identifyProgramCode: from a firmware identifier it reports which form controls are
 * enabled, and for some identifiers it sets the program version. Two small control rules are
 * checked alongside. The helper turns a result into the set of disabled controls. On the way it
 * fails any control outside the switchable set that is reported as disabled.
 */
#include "image/ProgramCode.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

#include <set>

namespace tkm {
namespace {

// Controls identification may switch off; every other one stays enabled.
const std::set<std::string> switchable{"WalkThrough",           "CommutatorAddressAdd",
                                       "AutoAddKeysDisable",    "Loudness",
                                       "OpenDoorSoundDisabled", "GroupBox1",
                                       "ComboMetacom",          "ComboTM08",
                                       "ComboDallas",           "PanelSoundEnabled"};

// The version is passed by reference, so a case can check whether identification changed it.
std::set<std::string> disabledBy(const std::string& identifier, int& version) {
    const auto result = identifyProgramCode(identifier, version);
    std::set<std::string> disabled;
    // result.enabled maps each control name to whether it is on, and only the off ones are
    // collected.
    for (const auto& [name, enabled] : result.enabled) {
        if (!enabled)
            disabled.insert(name);
        // A control that is not switchable must be enabled for every identifier.
        if (!switchable.count(name)) {
            EXPECT_TRUE(enabled) << name;
        }
    }
    return disabled;
}

// Each firmware's disabled controls are built from two shared groups plus that firmware's own
// extras.
TEST(IdentifyProgramCode, EnablesTheControlsOfEachFirmware) {
    const std::set<std::string> base{"WalkThrough", "CommutatorAddressAdd", "AutoAddKeysDisable"};
    const std::set<std::string> filter{"GroupBox1", "ComboMetacom", "ComboTM08", "ComboDallas"};
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    struct Case {
        std::string id;
        int version; // -1: unchanged
        std::set<std::string> disabled;
    };
    // The "HA510" and "HU40_" cases leave the version alone. For the other "HU" cases the version
    // is the hex number after "HU", for example "HU300" gives 0x300 = 768 and "HU46F" gives 0x46F
    // = 1135.
    const Case cases[] = {
        {"HA510", -1, with(with(base, {"Loudness", "OpenDoorSoundDisabled"}), filter)},
        {"HU40_", -1, with(base, {"PanelSoundEnabled"})},
        {"HU300", 768, with(with(base, {"Loudness", "OpenDoorSoundDisabled"}), filter)},
        {"HU315", 789, with(with(base, {"PanelSoundEnabled", "OpenDoorSoundDisabled"}), filter)},
        {"HU32F", 815, with(base, {"PanelSoundEnabled"})},
        {"HU33A", 826, with(with(base, {"PanelSoundEnabled"}), filter)},
        {"HU333", 819, {"PanelSoundEnabled"}},
        {"HU350", 848, with(with(base, {"PanelSoundEnabled", "OpenDoorSoundDisabled"}), filter)},
        {"HU40d", 1037, with(with(base, {"PanelSoundEnabled"}), filter)},
        {"HU428", 1064, with(with(base, {"Loudness", "OpenDoorSoundDisabled"}), filter)},
        {"HU46F", 1135, with(base, {"PanelSoundEnabled"})},
    };
    for (const auto& c : cases) {
        // Starting from 7 makes an untouched version show up as 7.
        int version = 7;
        EXPECT_EQ(disabledBy(c.id, version), c.disabled) << c.id;
        EXPECT_EQ(version, c.version == -1 ? 7 : c.version) << c.id;
    }
}

// Every identifier that is not known ends in the same AppError text with the identifier appended.
TEST(IdentifyProgramCode, RefusesUnknownIdentifiers) {
    struct Case {
        std::string id;
        int versionAfter;
    };
    // "HU2FF" parses as 0x2FF = 767, and the version is written before the refusal. The other
    // cases keep their 5: wrong length, lower case, an unknown "HA" number, empty or non-hex text.
    const Case cases[] = {
        {"HU2FF", 767}, // hexadecimal but not in the table: the number is kept
        {"HU41_", 5},   // not hexadecimal
        {"HU3331", 5},  {"hu333", 5}, {"HA511", 5}, {"", 5}, {"?????", 5},
    };
    for (const auto& c : cases) {
        int version = 5;
        try {
            identifyProgramCode(c.id, version);
            ADD_FAILURE() << c.id;
        } catch (const AppError& error) {
            EXPECT_EQ(error.what(), "Неизвестный идентификатор кода программы " + c.id);
        }
        EXPECT_EQ(version, c.versionAfter) << c.id;
    }
}

// The first-flat label depends on both arguments. Lock-time items below the range become 1 and
// items above it become 9, as 0, 5 and 12 show.
TEST(ControlRules, FirstFlatLabelAndLockTime) {
    EXPECT_EQ(firstFlatLabel(4, true), "Смещение начального кода вызова");
    EXPECT_EQ(firstFlatLabel(4, false), "Начальный сквозной код вызова");
    EXPECT_EQ(firstFlatLabel(1, true), "Первая квартира");
    EXPECT_EQ(allowedLockTimeItem(0), 1);
    EXPECT_EQ(allowedLockTimeItem(5), 5);
    EXPECT_EQ(allowedLockTimeItem(12), 9);
}

} // namespace
} // namespace tkm
