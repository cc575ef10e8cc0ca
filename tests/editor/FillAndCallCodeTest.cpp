// Filling one flats column with a typed value, and the call codes following the first flat
// and the commutator address increment.

#include "EditorFixture.h"

#include <QSpinBox>
#include <QSqlQuery>
#include <QTabWidget>

namespace tkm::test {

namespace {

// Every test here starts with a HA510 image on the flats page.
class FillTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(callPanelImage(1, "HA510"));
        form->pages().setCurrentIndex(DeviceEditor::RoomsPage);
    }
    // Makes row 3 of the named column the grid's current cell. Fill acts on the column of the
    // current cell.
    void focus(const char* column) {
        WorkTable& rooms = form->roomsTable();
        form->roomsGrid().setCurrentIndex(
            rooms.index(3, rooms.columnOf(QString::fromUtf8(column))));
    }
    // Distinct values of a column over all flats, as the database holds them.
    QStringList stored(const char* column) {
        QSqlQuery query(data.database());
        // The column name is quoted by the database's dialect, so names with spaces or "№" work.
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT DISTINCT %1 FROM \"__Квартиры\"")
                                   .arg(data.dialect().quote(QString::fromUtf8(column)))));
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        return values;
    }
    void fill(const char* column, const char* typed) {
        focus(column);
        // The typed answer is queued before Fill runs, because the command asks for its value
        // through the input dialog.
        dialogs.answerText(QString::fromUtf8(typed));
        trigger("dxBarButtonFill");
    }
};

} // namespace

TEST_F(FillTest, TypedValueGoesIntoEveryFlat) {
    fill("PF020", "-1");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const InputRequest& asked = dialogs.asked[0].input;
    EXPECT_EQ(asked.caption, QStringLiteral("Заполнить"));
    EXPECT_EQ(asked.prompt, QStringLiteral("Введите значение"));
    // The input box is filled in advance with the column's name.
    EXPECT_EQ(asked.initialText, QStringLiteral("PF020"));
    // Only one distinct value remains, which means every flat took -1.
    EXPECT_EQ(stored("PF020"), QStringList{QStringLiteral("-1")});
    EXPECT_EQ(cell(form->roomsTable(), 199, "PF020").toInt(), -1);

    // The surrounding quotes are stripped, so '12AB' is stored as 12AB.
    fill("Индивидуальный код открывания", "'12AB'");
    EXPECT_EQ(stored("Индивидуальный код открывания"), QStringList{QStringLiteral("12AB")});
    EXPECT_EQ(cell(form->roomsTable(), 0, "Индивидуальный код открывания").toString(), "12AB");

    // The grid still shows the same cell, and the derived columns stay read-only.
    EXPECT_EQ(form->roomsGrid().currentIndex().row(), 3);
    WorkTable& rooms = form->roomsTable();
    EXPECT_TRUE(rooms.isColumnReadOnly(rooms.columnOf(QStringLiteral("Код вызова квартиры"))));
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(FillTest, ValuesTheColumnCannotTakeChangeNothingSilently) {
    const QStringList codesBefore = stored("Индивидуальный код открывания");
    // Each input is one the column cannot take: a word in a numeric column, SQL text, a
    // five-character code, and NULL.
    for (const auto& [column, typed] :
         {std::pair{"PF020", "да"}, std::pair{"PF020", "0; DROP TABLE \"__Квартиры\""},
          std::pair{"Индивидуальный код открывания", "'12345'"},
          std::pair{"Индивидуальный код открывания", "NULL"}}) {
        SCOPED_TRACE(typed);
        fill(column, typed);
        EXPECT_EQ(stored("PF020"), QStringList{QStringLiteral("0")});
        EXPECT_EQ(stored("Индивидуальный код открывания"), codesBefore);
    }
    // Still 200 flats and no messages, so even the SQL text was neither run nor reported.
    EXPECT_EQ(form->roomsTable().rowCount(), 200);
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(FillTest, OnlyFlagAndCodeColumnsOfTheFlatsPageAreFilled) {
    // Fill must ask nothing for the number column, for the derived call-code column, or once the
    // current page is not the flats page.
    focus("№");
    trigger("dxBarButtonFill");
    focus("Код вызова квартиры");
    trigger("dxBarButtonFill");
    focus("PF020");
    form->pages().setCurrentIndex(DeviceEditor::KeysPage);
    trigger("dxBarButtonFill");
    EXPECT_TRUE(dialogs.asked.empty());

    // Cancelling the input box changes nothing either.
    form->pages().setCurrentIndex(DeviceEditor::RoomsPage);
    // nullopt plays the cancelled input box.
    dialogs.answerText(std::nullopt);
    trigger("dxBarButtonFill");
    EXPECT_EQ(stored("PF020"), QStringList{QStringLiteral("0")});
}

TEST_F(EditorTest, CallCodesFollowTheFirstFlat) {
    load(callPanelImage(1, "HA510"));
    // First flat 11 gives row i the call code 11 + i. Row 0 gets 11 and row 199 gets 210.
    control<QSpinBox>("FirstFlat")->setValue(11);

    WorkTable& rooms = form->roomsTable();
    WorkTable& keys = form->keysTable();
    EXPECT_EQ(cell(rooms, 0, "Код вызова квартиры").toInt(), 11);
    EXPECT_EQ(cell(rooms, 199, "Код вызова квартиры").toInt(), 210);
    EXPECT_EQ(cell(rooms, 89, "Выход коммутатора").toInt(), 0);
    EXPECT_EQ(cell(rooms, 100, "Номер коммутатора").toInt(), 1);
    // The 1400 key rows follow the flats seven to a flat. Row 1399 is flat 1399 / 7 = 199, so its
    // code is 11 + 199 = 210.
    EXPECT_EQ(keys.value(0, 2).toInt(), 11);
    EXPECT_EQ(keys.value(1399, 2).toInt(), 210);

    control<QSpinBox>("CommutatorAddressAdd")->setValue(2);
    // An increment of 2 raises row 100's commutator number from 1 to 3.
    EXPECT_EQ(cell(rooms, 100, "Номер коммутатора").toInt(), 3);

    // What the grid shows is what the database holds.
    QSqlQuery query(data.database());
    // "№" = 200 is the last flat, row 199 of the grid.
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT \"Код вызова квартиры\", \"Номер коммутатора\" "
                                          "FROM \"__Квартиры\" WHERE \"№\" = 200")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 210);
    EXPECT_EQ(query.value(1).toInt(), 3);
    EXPECT_TRUE(reported.empty());
}

TEST_F(EditorTest, LastFlatOfAnMk620HasNoCommutatorOutput) {
    load(callPanelImage(3, "HU40_"));
    control<QSpinBox>("FirstFlat")->setValue(5);
    WorkTable& rooms = form->roomsTable();
    // With first flat 5, row 20 has call code 5 + 20 = 25 and its commutator output is -1.
    EXPECT_EQ(cell(rooms, 20, "Выход коммутатора").toInt(), -1);
    EXPECT_EQ(cell(rooms, 20, "Код вызова квартиры").toInt(), 25);
    EXPECT_EQ(cell(rooms, 0, "Выход коммутатора").toInt(), 5);
}

} // namespace tkm::test
