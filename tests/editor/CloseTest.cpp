// Saving and closing: the question, what each answer does to the image and the work tables,
// current rows kept over a save, and a value still being typed.

#include "EditorFixture.h"

#include "Errors.h"
#include "StoreError.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace tkm::test {

namespace {

const auto rooms = QStringLiteral("__Квартиры");
const auto keys = QStringLiteral("__Ключи");

} // namespace

TEST_F(EditorTest, ClosingAsksAndEachAnswerDoesItsPart) {
    const ByteImage loaded = CallPanelImage(1, "HA510");
    load(loaded);
    edit(form->TableKeys(), 0, "Ключ", QStringLiteral("ABCDEF"));
    bool canClose = true;

    dialogs.answer(ButtonCancel);
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_FALSE(canClose);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Сохранить?");
    EXPECT_EQ(dialogs.messages()[0].buttons, ButtonYes | ButtonNo | ButtonCancel);
    EXPECT_EQ(dialogs.messages()[0].icon, DialogIcon::None);
    EXPECT_EQ(cell(form->TableKeys(), 0, "Ключ").toString(), "ABCDEF");
    EXPECT_EQ(state.image, loaded);

    dialogs.answer(ButtonNo);
    canClose = false;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(state.image, loaded);
    EXPECT_EQ(databaseRows(keys), 1400);
    EXPECT_EQ(databaseRows(rooms), 200);

    dialogs.answer(ButtonYes);
    canClose = false;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_TRUE(canClose);
    EXPECT_NE(state.image, loaded);
    EXPECT_FALSE(tableExists(rooms));
    EXPECT_EQ(databaseRows(keys), 0);
    EXPECT_EQ(databaseRows(QStringLiteral("__Доп_ключи")), 0);
    EXPECT_FALSE(form->TableKeys().isOpen());

    // The stored key is there on the next load.
    load(state.image);
    EXPECT_EQ(cell(form->TableKeys(), 0, "Ключ").toString(), "ABCDEF");
}

TEST_F(EditorTest, SaveThenCloseWithYesGivesTheImageOfOneSave) {
    load(CallPanelImage(4, "HU333"));
    edit(form->TableRooms(), 3, "PF010", QStringLiteral("0815"));
    dialogs.answer(ButtonOk);
    form->dxBarButtonSaveClick(form.get());
    const ByteImage saved = state.image;
    dialogs.answer(ButtonYes);
    bool canClose = false;
    form->FormCloseQuery(form.get(), canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(state.image, saved);
}

TEST_F(EditorTest, SaveCancelledStoresNothing) {
    const ByteImage loaded = NewKbxImage();
    load(loaded);
    control<QSpinBox>("cxSpinEditTime")->setValue(9);
    dialogs.answer(ButtonCancel);
    form->dxBarButtonSaveClick(form.get());
    EXPECT_EQ(dialogs.messages().at(0).buttons, ButtonOk | ButtonCancel);
    EXPECT_EQ(state.image, loaded);
}

TEST_F(EditorTest, AnAnswerNotOfferedIsAnInternalError) {
    load(NewKbxImage());
    bool canClose = true;
    dialogs.answer(ButtonOk);
    EXPECT_THROW(form->FormCloseQuery(form.get(), canClose), AssertionFailure);
    dialogs.answer(ButtonYes);
    EXPECT_THROW(form->dxBarButtonSaveClick(form.get()), AssertionFailure);
}

TEST_F(EditorTest, RefusedStoreOnClosingKeepsTheEditorOpenAtTheFault) {
    const ByteImage loaded = CallPanelImage(1, "HA510");
    load(loaded);
    showEditor();
    edit(form->TableKeys(), 3, "Ключ", QStringLiteral("12345"));
    dialogs.answer(ButtonYes);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(reported, std::vector<std::string>{"Плохая длина ключа"});
    EXPECT_EQ(form->PageControl().currentIndex(), TDeviceInfoForm::KeysPage);
    EXPECT_EQ(state.image, loaded);
    EXPECT_EQ(databaseRows(rooms), 200);

    dialogs.answer(ButtonNo);
    form->close();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(EditorTest, SaveKeepsTheCurrentRows) {
    load(CallPanelImage(2, "HU316"));
    showEditor();
    form->RoomsGrid().selectRow(4);
    form->KeysGrid().selectRow(9);
    dialogs.answer(ButtonOk);
    form->dxBarButtonSaveClick(form.get());
    EXPECT_EQ(form->RoomsGrid().currentRow(), 4);
    EXPECT_EQ(form->KeysGrid().currentRow(), 9);
}

TEST_F(EditorTest, AValueStillBeingTypedIsSaved) {
    load(CallPanelImage(1, "HA510"));
    showEditor();
    form->PageControl().setCurrentIndex(TDeviceInfoForm::KeysPage);
    EditorGrid& grid = form->KeysGrid();
    const QModelIndex first = form->TableKeys().index(7, 0);
    grid.setCurrentIndex(first);
    grid.edit(first);
    auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(first));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("A1B2C3"));

    dialogs.answer(ButtonOk);
    form->dxBarButtonSaveClick(form.get());
    EXPECT_EQ(cell(form->TableKeys(), 7, "Ключ").toString(), "A1B2C3");
    load(state.image);
    EXPECT_EQ(cell(form->TableKeys(), 7, "Ключ").toString(), "A1B2C3"); // flat 2, slot 1
}

} // namespace tkm::test
