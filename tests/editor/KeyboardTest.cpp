// The editor from the keyboard: Ctrl+S saves, Delete empties a key cell, and digits are typed
// into every spin field.

#include "EditorFixture.h"

#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace tkm;
using tkm::test::callPanelImage;
using tkm::test::EditorTest;

// Ctrl+S in a focused spin field asks "Сохранить?" and, on Ok, writes state.image; reloading that
// image shows the typed 1234 was stored.
TEST_F(EditorTest, CtrlSSavesTheEdit) {
    load(callPanelImage(1, "HA510"));
    showEditor();
    const ByteImage loaded = state.image;
    auto* concierge = control<QSpinBox>("ConciergeNumber");
    concierge->setFocus();
    // Selecting all makes the typed digits replace the value instead of joining it.
    concierge->selectAll();
    QTest::keyClicks(concierge, "1234");
    // The answer is queued before the key press, because the question is asked during it.
    dialogs.answer(ButtonOk); // "Сохранить?"
    QTest::keyClick(concierge, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Сохранить?"});
    EXPECT_NE(state.image, loaded);
    load(state.image);
    EXPECT_EQ(control<QSpinBox>("ConciergeNumber")->value(), 1234);
}

// One spin field from each layout, each on a freshly loaded and shown editor.
TEST_F(EditorTest, SpinFieldsTakeTypedDigits) {
    const struct {
        ByteImage image;
        const char* spin;
        const char* typed;
        int value;
    } cases[] = {
        {newKbxImage(), "cxSpinEditTime", "42", 42},
        {newKbxImage(), "cxSpinEditKeyLen", "3", 3},
        {newKs700Image(), "cxSpinEditDoorTime", "7", 7},
        {callPanelImage(4, "HU333"), "Loudness", "25", 25},
        {callPanelImage(1, "HA510"), "FirstFlat", "101", 101},
    };
    for (const auto& c : cases) {
        load(c.image);
        showEditor();
        auto* spin = control<QSpinBox>(c.spin);
        ASSERT_TRUE(spin->isEnabled()) << c.spin;
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, c.typed);
        // Tab moves the focus away, which commits the typed text as the spin box's value.
        QTest::keyClick(spin, Qt::Key_Tab);
        EXPECT_EQ(spin->value(), c.value) << c.spin;
        // Hiding the form before the next case reloads and shows it again.
        form->hide();
    }
}

TEST_F(EditorTest, DeleteEmptiesTheFocusedKeyCellOnly) {
    load(callPanelImage(1, "HA510"));
    showEditor();
    form->pages().setCurrentIndex(DeviceEditor::KeysPage);
    WorkTable& keys = form->keysTable();
    edit(keys, 2, "Ключ", "ABCDEF");
    EditorGrid& grid = form->keysGrid();
    grid.setFocus();
    // The current cell must be in the key column; the same key on the flat column below leaves the
    // cell untouched.
    grid.setCurrentIndex(keys.index(2, keys.columnOf("Ключ")));
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(cell(keys, 2, "Ключ").toString(), "");

    // The flat a key belongs to is not a key: Delete leaves it.
    const QVariant flat = cell(keys, 3, "№");
    grid.setCurrentIndex(keys.index(3, keys.columnOf("№")));
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(cell(keys, 3, "№"), flat);
    // Pressing Delete on a read-only flat cell reports no error either.
    EXPECT_TRUE(reported.empty());
}
