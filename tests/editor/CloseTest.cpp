// Saving and closing: the question, what each answer does to the image and the work tables,
// current rows kept over a save, and a value still being typed.

#include "EditorFixture.h"

#include "core/Errors.h"
#include "image/StoreError.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace tkm::test {

namespace {

// Names of the work tables as they exist in the database. They are used to count rows and to check
// whether a table was dropped.
const auto rooms = QStringLiteral("__Квартиры");
const auto keys = QStringLiteral("__Ключи");

} // namespace

TEST_F(EditorTest, ClosingAsksAndEachAnswerDoesItsPart) {
    const ByteImage loaded = callPanelImage(1, "HA510");
    load(loaded);
    edit(form->keysTable(), 0, "Ключ", QStringLiteral("ABCDEF"));
    bool canClose = true;

    // The answer is queued before `mayClose`, which takes it when it asks its question.
    dialogs.answer(ButtonCancel);
    canClose = form->mayClose();
    EXPECT_FALSE(canClose);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Сохранить?");
    EXPECT_EQ(dialogs.messages()[0].buttons, ButtonYes | ButtonNo | ButtonCancel);
    EXPECT_EQ(dialogs.messages()[0].icon, DialogIcon::None);
    // Cancel refuses the close and leaves the edited cell and the stored image exactly as they
    // were.
    EXPECT_EQ(cell(form->keysTable(), 0, "Ключ").toString(), "ABCDEF");
    EXPECT_EQ(state.image, loaded);

    dialogs.answer(ButtonNo);
    canClose = false;
    canClose = form->mayClose();
    EXPECT_TRUE(canClose);
    EXPECT_EQ(state.image, loaded);
    // No allows the close without storing anything. The work tables keep their 1400 key rows and
    // 200 flat rows.
    EXPECT_EQ(databaseRows(keys), 1400);
    EXPECT_EQ(databaseRows(rooms), 200);

    dialogs.answer(ButtonYes);
    canClose = false;
    canClose = form->mayClose();
    EXPECT_TRUE(canClose);
    EXPECT_NE(state.image, loaded);
    // Yes stores the image and then clears the workspace. The flats table is dropped, both key
    // tables are emptied, and the keys table is closed.
    EXPECT_FALSE(tableExists(rooms));
    EXPECT_EQ(databaseRows(keys), 0);
    EXPECT_EQ(databaseRows(QStringLiteral("__Доп_ключи")), 0);
    EXPECT_FALSE(form->keysTable().isOpen());

    // The stored key is there on the next load.
    load(state.image);
    EXPECT_EQ(cell(form->keysTable(), 0, "Ключ").toString(), "ABCDEF");
}

TEST_F(EditorTest, SaveThenCloseWithYesGivesTheImageOfOneSave) {
    load(callPanelImage(4, "HU333"));
    edit(form->roomsTable(), 3, "PF010", QStringLiteral("0815"));
    // The Save command asks with Ok and Cancel (see SaveCancelledStoresNothing), so Ok is the
    // answer that lets it store.
    dialogs.answer(ButtonOk);
    trigger("dxBarButtonSave");
    const ByteImage saved = state.image;
    dialogs.answer(ButtonYes);
    bool canClose = false;
    canClose = form->mayClose();
    EXPECT_TRUE(canClose);
    // Storing again on close must produce the same bytes as the single save, so repeating the
    // store has no further effect.
    EXPECT_EQ(state.image, saved);
}

TEST_F(EditorTest, SaveCancelledStoresNothing) {
    const ByteImage loaded = newKbxImage();
    load(loaded);
    control<QSpinBox>("cxSpinEditTime")->setValue(9);
    dialogs.answer(ButtonCancel);
    trigger("dxBarButtonSave");
    // Save's question offers Ok and Cancel, unlike the Yes, No and Cancel question asked on
    // closing.
    EXPECT_EQ(dialogs.messages().at(0).buttons, ButtonOk | ButtonCancel);
    EXPECT_EQ(state.image, loaded);
}

TEST_F(EditorTest, AnAnswerNotOfferedIsAnInternalError) {
    load(newKbxImage());
    dialogs.answer(ButtonOk);
    // Ok is not among the close question's answers, so `mayClose` throws an assertion failure
    // straight to the test.
    EXPECT_THROW(form->mayClose(), AssertionFailure);
    dialogs.answer(ButtonYes);
    trigger("dxBarButtonSave");
    // Yes is not among Save's answers. Coming from a command, the assertion is handed to the
    // application's handler and recorded under its error class.
    EXPECT_EQ(reportedClasses, std::vector<std::string>{"EAssertionFailed"});
}

TEST_F(EditorTest, RefusedStoreOnClosingKeepsTheEditorOpenAtTheFault) {
    const ByteImage loaded = callPanelImage(1, "HA510");
    load(loaded);
    showEditor();
    // A five-character key has the wrong length, so storing is refused when the editor tries to
    // close.
    edit(form->keysTable(), 3, "Ключ", QStringLiteral("12345"));
    dialogs.answer(ButtonYes);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(reported, std::vector<std::string>{"Плохая длина ключа"});
    // After the refused store, the editor stays open and shows the page holding the bad key. The
    // image and the work tables are left untouched.
    EXPECT_EQ(form->pages().currentIndex(), DeviceEditor::KeysPage);
    EXPECT_EQ(state.image, loaded);
    EXPECT_EQ(databaseRows(rooms), 200);

    dialogs.answer(ButtonNo);
    form->close();
    // No closes the editor even though the bad key is still in the table.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EditorTest, SaveKeepsTheCurrentRows) {
    load(callPanelImage(2, "HU316"));
    showEditor();
    form->roomsGrid().selectRow(4);
    form->keysGrid().selectRow(9);
    dialogs.answer(ButtonOk);
    trigger("dxBarButtonSave");
    EXPECT_EQ(form->roomsGrid().currentRow(), 4);
    EXPECT_EQ(form->keysGrid().currentRow(), 9);
}

TEST_F(EditorTest, AValueStillBeingTypedIsSaved) {
    load(callPanelImage(1, "HA510"));
    showEditor();
    form->pages().setCurrentIndex(DeviceEditor::KeysPage);
    EditorGrid& grid = form->keysGrid();
    const QModelIndex first = form->keysTable().index(7, 0);
    // Opens an in-place editor on row 7 and leaves it uncommitted. Save must pick up the typed
    // text itself.
    grid.setCurrentIndex(first);
    grid.edit(first);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(first));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("A1B2C3"));

    dialogs.answer(ButtonOk);
    trigger("dxBarButtonSave");
    EXPECT_EQ(cell(form->keysTable(), 7, "Ключ").toString(), "A1B2C3");
    load(state.image);
    EXPECT_EQ(cell(form->keysTable(), 7, "Ключ").toString(), "A1B2C3"); // flat 2, slot 1
}

} // namespace tkm::test
