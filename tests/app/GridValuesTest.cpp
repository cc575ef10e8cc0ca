// What the grid stores: each column keeps its kind, references and required columns hold, and
// the filter's "похоже на" finds what an engineer means. Driven as an engineer drives the
// window: record commands by their actions, values typed into the cells.

#include "WindowFixture.h"
#include "app/FilterDialog.h"
#include "app/GridView.h"
#include "data/SchemaEditing.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace tkm;
using tkm::test::WindowTest;

namespace {

class GridValuesTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // QLocale() returns the current default, so saving it here lets TearDown put back whatever
        // locale was in force and later tests run unaffected; the tests themselves type and
        // compare Russian-style text such as "1 234,5" and "05.03.2024".
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override {
        // Restored before the base TearDown, the reverse of SetUp's order.
        QLocale::setDefault(previousLocale);
        WindowTest::TearDown();
    }

    // Types `text` into a cell of the focused record and ends the cell with Enter, as a user
    // does: the cell's editor opens on the first key.
    void typeInto(const char* fieldName, const QString& text) {
        GridView& view = grid().tableView();
        const auto index = data().index(grid().currentRow(), field(fieldName));
        view.setCurrentIndex(index);
        view.edit(index);
        // edit() opens the cell's editor and indexWidget returns it; the ASSERT only leaves this
        // helper, so a cell without a line editor fails the test and skips the typing.
        auto* editor = qobject_cast<QLineEdit*>(view.indexWidget(index));
        ASSERT_NE(editor, nullptr) << fieldName;
        // Selecting all makes the typed text replace the cell's value instead of joining it, which
        // the edit case needs when "12" becomes "два года".
        editor->selectAll();
        for (const QChar ch : text) {
            // Each character goes as a key press with key code 0 and only its text, so Cyrillic
            // letters and the space in "1 234,5" reach the editor with no Qt::Key value.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
        // Return ends the cell, and the event processing after it lets the typed value reach the
        // record before the next cell or command.
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Inserts a record with the typed values and posts it.
    void insertRecord(const std::vector<std::pair<const char*, QString>>& values) {
        // Insert opens a new record, each value is typed into its column, and Post saves it; a
        // refused post shows up as error dialogs that errorTexts() collects.
        command("dxBarDBNavInsert")->trigger();
        for (const auto& [name, text] : values)
            typeInto(name, text);
        command("dxBarDBNavPost")->trigger();
    }
    QString shown(int row, const char* fieldName) {
        // DisplayRole is the text the grid shows, which may differ from the stored value, e.g.
        // date "05.03.2024" over stored "2024-03-05".
        return data().data(data().index(row, field(fieldName)), Qt::DisplayRole).toString();
    }
    // A stored value and the engine's own storage class of it.
    std::pair<QVariant, QString> stored(const QString& table, const char* column, int recordNo) {
        QSqlQuery query(module->database());
        // Both names are quoted, so column names with Cyrillic letters and parentheses such as
        // "Гарантия(месяцы)" work; SQLite's typeof gives the storage class, e.g. "text", "real" or
        // "integer".
        query.prepare(QStringLiteral("SELECT %1, typeof(%1) FROM %2 WHERE \"№\" = ?")
                          .arg(quoteIdentifier(QString::fromUtf8(column)), quoteIdentifier(table)));
        query.addBindValue(recordNo);
        if (!query.exec() || !query.next())
            return {QStringLiteral("no record"), {}};
        return {query.value(0), query.value(1).toString()};
    }
    int count(const QString& table) {
        QSqlQuery query(module->database());
        query.exec(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table));
        // -1 marks a query that gave no row, so a failure cannot pass for an empty table.
        return query.next() ? query.value(0).toInt() : -1;
    }
    void clickHeader(const char* fieldName) {
        QHeaderView& header = *grid().tableView().horizontalHeader();
        const int section = field(fieldName);
        // Scrolling first puts the section inside the viewport, and the click lands 4 pixels
        // inside the section's left edge and 4 down.
        grid().tableView().scrollTo(data().index(0, section));
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(section) + 4, 4));
    }
    // The shown texts in the grid's current row order, so it reads the order a header click
    // produced.
    QStringList column(const char* fieldName) {
        QStringList values;
        for (int row = 0; row < data().rowCount(); ++row)
            values << shown(row, fieldName);
        return values;
    }

    QLocale previousLocale;
};

} // namespace

TEST_F(GridValuesTest, TypedValuesAreStoredAsTheirColumnsKind) {
    start();
    // Expected storage: "05.03.2024" as text "2024-03-05", "1 234,5" (space grouping, comma
    // decimal) as real 1234.5, "12" as integer 12.
    insertRecord({{"Дата", QStringLiteral("05.03.2024")},
                  {"Стоимость", QStringLiteral("1 234,5")},
                  {"Гарантия(месяцы)", QStringLiteral("12")}});
    EXPECT_TRUE(errorTexts().empty());
    ASSERT_EQ(data().state(), BrowseDataSet::State::Browse);
    EXPECT_EQ(stored(ProductBaseTable, "Дата", 1),
              (std::pair<QVariant, QString>{QStringLiteral("2024-03-05"), "text"}));
    EXPECT_EQ(stored(ProductBaseTable, "Стоимость", 1),
              (std::pair<QVariant, QString>{1234.5, "real"}));
    EXPECT_EQ(stored(ProductBaseTable, "Гарантия(месяцы)", 1),
              (std::pair<QVariant, QString>{12, "integer"}));
    EXPECT_EQ(shown(0, "Дата"), "05.03.2024");

    // A value the column cannot hold is refused by name and value; nothing is stored.
    command("dxBarDBNavEdit")->trigger();
    typeInto("Гарантия(месяцы)", QStringLiteral("два года"));
    typeInto("Дата", QStringLiteral("31.02.2024"));
    command("dxBarDBNavPost")->trigger();
    EXPECT_EQ(errorTexts(),
              (std::vector<std::string>{
                  "Колонка \"Гарантия(месяцы)\" не может хранить значение \"два года\": в ней "
                  "хранятся целые числа от -2147483648 до 2147483647",
                  "Колонка \"Дата\" не может хранить значение \"31.02.2024\": в ней хранятся "
                  "даты, например 01.03.2024"}));
    // After the refused post the record still holds its first values and the data set is back in
    // Browse.
    EXPECT_EQ(stored(ProductBaseTable, "Гарантия(месяцы)", 1).first, 12);
    EXPECT_EQ(stored(ProductBaseTable, "Дата", 1).first, "2024-03-05");
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
}

TEST_F(GridValuesTest, NumberAndDateColumnsSortAsNumbersAndDates) {
    start();
    // Inserted out of order; as plain text "01.02.2024" would sort first and "10" before "9", so
    // the expected orders show a date and a numeric sort.
    insertRecord({{"Дата", QStringLiteral("02.01.2024")}, {"Стоимость", QStringLiteral("10")}});
    insertRecord({{"Дата", QStringLiteral("15.12.2023")}, {"Стоимость", QStringLiteral("9")}});
    insertRecord({{"Дата", QStringLiteral("01.02.2024")}, {"Стоимость", QStringLiteral("1,5")}});
    ASSERT_TRUE(errorTexts().empty());
    clickHeader("Дата");
    EXPECT_EQ(column("Дата"), (QStringList{"15.12.2023", "02.01.2024", "01.02.2024"}));
    clickHeader("Стоимость");
    // 1,5 is typed with a comma but listed as "1.5".
    EXPECT_EQ(column("Стоимость"), (QStringList{"1.5", "9", "10"}));
}

TEST_F(GridValuesTest, ReferencesAndRequiredColumnsHold) {
    {
        // The block ends the database's scope before start(): it adds the "Подъезды" table
        // referencing the base table and one site, whose "№" the later insert of "1" relies on.
        ScopedDatabase database(files.databasePath, false);
        createDetailTable(database.db(), SqliteDialect(), QStringLiteral("Подъезды"),
                          ProductBaseTable);
        runStatement(database.db(), "INSERT INTO \"База изделий\" (\"Улица\") VALUES ('Лесная')");
    }
    start();
    choose(QStringLiteral("Подъезды"));
    // The first post references record 99, which does not exist, and the second leaves the
    // required reference empty; each is cancelled so the next insert starts from Browse, and
    // nothing reaches the table.
    insertRecord({{"№ записи", QStringLiteral("99")}});
    command("dxBarDBNavCancel")->trigger();
    insertRecord({});
    command("dxBarDBNavCancel")->trigger();
    EXPECT_EQ(errorTexts(),
              (std::vector<std::string>{
                  "В таблице \"База изделий\" нет записи с \"№\" = 99, на которую ссылается "
                  "колонка \"№ записи\"",
                  "Колонка \"№ записи\" таблицы \"Подъезды\" должна быть заполнена"}));
    EXPECT_EQ(count(QStringLiteral("Подъезды")), 0);

    // Clearing the recorded dialogs lets errorTexts() check only what follows.
    dialogs.clear();
    insertRecord({{"№ записи", QStringLiteral("1")}});
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_EQ(count(QStringLiteral("Подъезды")), 1);

    // The site the entrance belongs to cannot go.
    choose(ProductBaseTable);
    // The Yes is queued before the command, so the delete confirmation is answered and the refusal
    // comes from the reference.
    dialogs.answer(ButtonYes); // "Удалить запись?"
    command("dxBarDBNavDelete")->trigger();
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Запись нельзя удалить: на неё ссылаются "
                                                     "записи таблицы \"Подъезды\""});
    EXPECT_EQ(count(ProductBaseTable), 1);
}

TEST_F(GridValuesTest, LikeIgnoresCaseOfCyrillicAndTakesBothWildcardsAndShowsItself) {
    // Three spellings of one Cyrillic street in different case, one other street and one Latin
    // spelling.
    prepare({"INSERT INTO \"База изделий\" (\"Улица\") VALUES ('Садовая'), ('САДОВАЯ'), "
             "('садовая'), ('Лесная'), ('Sadovaya')"});
    start();
    const auto filterBy = [this](const QString& pattern) {
        // The zero-delay timer runs inside the filter dialog's modal loop, fills filter row 0 and
        // accepts; trigger() returns only after that, so the row count is the filtered one.
        QTimer::singleShot(0, [pattern] {
            auto* dialog = qobject_cast<FilterDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QComboBox*>("FilterField0")->setCurrentText("Улица");
            auto* op = dialog->findChild<QComboBox*>("FilterOperator0");
            op->setCurrentIndex(op->findText("похоже на"));
            dialog->findChild<QLineEdit*>("FilterValue0")->setText(pattern);
            dialog->accept();
        });
        grid().findChild<QAction*>("NavFilter")->trigger();
        return data().rowCount();
    };
    // "*" stands for any run: the three Cyrillic spellings match whatever their case, "Лесная" and
    // "Sadovaya" do not.
    EXPECT_EQ(filterBy(QStringLiteral("сад*")), 3);
    EXPECT_TRUE(grid().filterBarShown());
    EXPECT_EQ(grid().filterBarText(), "Фильтр: Улица похоже на «сад*»");
    EXPECT_TRUE(grid().findChild<QAction*>("NavFilter")->isChecked());
    // "%" works as "*" and "_" as one character, so "%ДОВ_Я" matches the same three rows.
    EXPECT_EQ(filterBy(QStringLiteral("%ДОВ_Я")), 3);
    // "?" is one character: only "Лесная".
    EXPECT_EQ(filterBy(QStringLiteral("?есная")), 1);
    // Latin case is ignored too: only "Sadovaya".
    EXPECT_EQ(filterBy(QStringLiteral("SAD%")), 1);

    // Clearing the filter brings back all five rows, hides the bar and unchecks the filter action.
    grid().findChild<QToolButton*>("ClearFilter")->click();
    EXPECT_EQ(data().rowCount(), 5);
    EXPECT_FALSE(grid().filterBarShown());
    EXPECT_FALSE(grid().findChild<QAction*>("NavFilter")->isChecked());
}
