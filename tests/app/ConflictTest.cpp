// Two workstations on one site database: a grid edit of a field changed elsewhere, an edit of a
// record deleted elsewhere and an image saved elsewhere while this one was being edited are
// refused with a message, and nothing is overwritten.

#include "StationFixture.h"

#include "data/RecordConflict.h"
#include "data/SiteEngine.h"
#include "image/ImageFactory.h"

namespace tkm::test {

namespace {

class ConflictTest : public StationTest {
  protected:
    void openElsewhere() {
        elsewhere.setWorkstationFolder(folder.filePath("elsewhere"));
        elsewhere.open(files.udlPath);
    }
    QString storedStreet(int recordNo) {
        return module->engine()
            .queryValue("SELECT \"Улица\" FROM \"База изделий\" WHERE \"№\" = ?", {recordNo})
            .toString();
    }
    // Edits the street of a row in the grid and posts it as the engineer does.
    void editStreet(int row, const QString& street) {
        focus(row, "Улица");
        ASSERT_TRUE(data().setData(data().index(row, field("Улица")), street, Qt::EditRole));
        command("dxBarDBNavPost")->trigger();
        QApplication::processEvents();
    }

    SiteConnection elsewhere;
};

} // namespace

TEST_F(ConflictTest, AFieldChangedElsewhereIsNotOverwrittenAndCanBeReadAgain) {
    startStation({{}, {}});
    openElsewhere();
    for (const DialogButton answer : {ButtonNo, ButtonYes}) {
        SCOPED_TRACE(answer);
        const QString theirs = answer == ButtonYes ? "Их вторая" : "Их первая";
        elsewhere.engine().updateRecord(ProductBaseTable, 1, {"Улица"}, {theirs}, {});
        dialogs.clear();
        dialogs.answer(answer);
        editStreet(0, QStringLiteral("Моя"));

        const auto asked = dialogs.messages();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, recordChangedQuestion());
        EXPECT_EQ(asked[0].buttons, ButtonYes | ButtonNo);
        EXPECT_EQ(storedStreet(1), theirs);
        if (answer == ButtonYes) {
            EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
            EXPECT_EQ(data().value(0, field("Улица")).toString(), theirs);
        } else {
            // The edit stays for the engineer to look at or cancel.
            EXPECT_EQ(data().state(), BrowseDataSet::State::Edit);
            EXPECT_EQ(data().value(0, field("Улица")).toString(), "Моя");
            grid().cancelEdit();
        }
    }
}

TEST_F(ConflictTest, AnEditOfARecordDeletedElsewhereSaysSoAndTheRowGoes) {
    startStation({{}, {}, {}});
    openElsewhere();
    elsewhere.engine().deleteRecord(ProductBaseTable, 2);
    editStreet(1, QStringLiteral("Моя"));
    const auto asked = dialogs.messages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, recordDeletedMessage());
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
    EXPECT_EQ(grid().currentRecordNo(), 3);
    EXPECT_EQ(module->engine().queryValue("SELECT count(*) FROM \"База изделий\"").toInt(), 2);
}

TEST_F(ConflictTest, AnImageSavedElsewhereDuringAnEditIsNotOverwritten) {
    const ByteImage mine = newCallPanelImage(1, "HA510");
    const QByteArray theirs = qbytes(newKbxImage());
    startStation({qbytes(mine)});
    openElsewhere();
    DeviceEditor* editor = &station->editor();
    whenShown(editor, [&] {
        elsewhere.writeBlob(ProductBaseTable, "КФ", 1, theirs);
        dialogs.answer(ButtonNo);  // "Сохранить?"
        dialogs.answer(ButtonYes); // read the record again
        editor->close();
    });
    focus(0);
    runCommand(TransferActionDialog::Edit);
    EXPECT_EQ(stored(1).toByteArray(), theirs);
    EXPECT_TRUE(errorTexts().empty());
    const auto asked = dialogs.messages();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().text, recordChangedQuestion());
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
    EXPECT_EQ(data().value(0, field("КФ")).toInt(), theirs.size());
}

} // namespace tkm::test
