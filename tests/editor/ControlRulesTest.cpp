// The firmware decides which call-panel settings exist; the first-flat label and the lock time
// list follow their own small rules.

#include "EditorFixture.h"

#include "core/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace tkm::test {

// A single image is loaded. Each case re-identifies the program code, and the enabled state of the
// controls must follow every change.
TEST_F(EditorTest, IdentificationEnablesTheFirmwaresSettings) {
    load(callPanelImage(4, "HU333"));
    const struct {
        const char* identifier;
        std::vector<const char*> disabled;
        std::vector<const char*> enabled;
    } cases[] = {
        {"HU333",
         {"PanelSoundEnabled"},
         {"WalkThrough", "AutoAddKeysDisable", "CommutatorAddressAdd", "Loudness", "GroupBox1"}},
        {"HU40_",
         {"PanelSoundEnabled", "WalkThrough", "AutoAddKeysDisable", "CommutatorAddressAdd"},
         {"Loudness", "OpenDoorSoundDisabled", "GroupBox1"}},
        {"HA510",
         {"Loudness", "OpenDoorSoundDisabled", "GroupBox1", "ComboDallas", "WalkThrough"},
         {"PanelSoundEnabled", "FirstFlat"}},
        {"HU300", {"Loudness", "OpenDoorSoundDisabled", "GroupBox1"}, {"PanelSoundEnabled"}},
    };
    for (const auto& c : cases) {
        form->identifyProgramCode(QString::fromLatin1(c.identifier));
        for (const char* name : c.disabled)
            EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << c.identifier << " " << name;
        for (const char* name : c.enabled)
            EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << c.identifier << " " << name;
    }
    // The last case identified is HU300, and the version then reads 0x300.
    EXPECT_EQ(state.programVersion, 0x300);

    try {
        form->identifyProgramCode(QStringLiteral("HU2FF"));
        ADD_FAILURE() << "identified";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "Неизвестный идентификатор кода программы HU2FF");
    }
    // 767 is 0x2FF, the last three characters of the rejected code. The version is therefore set
    // even though identification throws.
    EXPECT_EQ(state.programVersion, 767);
}

TEST_F(EditorTest, FirstFlatLabelFollowsTheWalkThroughTick) {
    load(callPanelImage(4, "HU333"));
    auto* label = control<QLabel>("cxLabel8");
    EXPECT_EQ(label->text(), "Начальный сквозной код вызова");
    control<QCheckBox>("WalkThrough")->setChecked(true);
    // Ticking WalkThrough switches the label to the offset wording, and unticking it switches the
    // label back.
    EXPECT_EQ(label->text(), "Смещение начального кода вызова");
    control<QCheckBox>("WalkThrough")->setChecked(false);
    EXPECT_EQ(label->text(), "Начальный сквозной код вызова");

    load(callPanelImage(1, "HA510"));
    // A HA510 image shows the plain first-flat label regardless of the earlier tick.
    EXPECT_EQ(label->text(), "Первая квартира");
}

TEST_F(EditorTest, LockTimeSelectionStaysWithinOneToNineSeconds) {
    load(callPanelImage(1, "HA510"));
    auto* lockTime = control<QComboBox>("LockTime");
    // Each pair is an index chosen and the index kept afterwards. For example, 0 is raised to 1
    // and 12 is lowered to 9, while 5 stays as it is.
    for (const auto& [chosen, kept] : {std::pair{0, 1}, {12, 9}, {5, 5}, {15, 9}}) {
        lockTime->setCurrentIndex(chosen);
        // `setCurrentIndex` does not emit `activated`, so the signal is emitted here to run the
        // editor's handler as a user's choice would.
        emit lockTime->activated(chosen);
        EXPECT_EQ(lockTime->currentIndex(), kept) << chosen;
    }
}

TEST_F(EditorTest, ConciergeAndDispatcherStopAtWhatTheirTwoBytesHold) {
    load(callPanelImage(1, "HA510"));
    for (const char* name : {"ConciergeNumber", "DispatcherNumber"}) {
        auto* field = control<QSpinBox>(name);
        field->setValue(65536);
        // 65536 does not fit in two bytes, so each field clamps to 65535.
        EXPECT_EQ(field->value(), 65535) << name;
    }
}

} // namespace tkm::test
