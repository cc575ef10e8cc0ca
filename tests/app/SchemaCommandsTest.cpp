// The schema commands and the import from the main window, driven through their actions
// with scripted dialogs, against real site databases.

#include "app/SchemaCommands.h"
#include "WindowFixture.h"
#include "app/GridView.h"
#include "app/NewColumnDialog.h"
#include "data/ProductBaseFixture.h"
#include "data/SchemaEditing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace tkm;
using tkm::test::WindowTest;

namespace {

class SchemaWindowTest : public WindowTest {
  protected:
    // Starts the window and then builds SchemaCommands on it with a column-form hook: every time
    // the form would be shown the hook counts it and returns fillForm's answer, or false (a
    // cancel) while fillForm is unset. The dialog record is cleared so that only messages from the
    // test's own actions are seen.
    void startWithCommands() {
        start();
        commands = new SchemaCommands(*form, *module, dialogs, *settings);
        commands->setShowColumnDialog([this](NewColumnDialog& dialog) {
            ++formsShown;
            return fillForm ? fillForm(dialog) : false;
        });
        dialogs.clear();
    }
    // processEvents after the trigger lets any work the command queued run before the test checks
    // the grid.
    void trigger(const char* name) {
        command(name)->trigger();
        QApplication::processEvents();
    }
    // Puts the current cell on row 0 of the named column, which the column commands act on; the
    // table needs at least one row, or the index is invalid.
    void focusColumn(const char* name) {
        grid().tableView().setCurrentIndex(data().index(0, field(name)));
    }
    QStringList tables() {
        QStringList names;
        for (int i = 0; i < form->workSelector().count(); ++i)
            names << form->workSelector().itemText(i);
        return names;
    }
    // Counts rows through SQL, bypassing the grid; -1 means the query returned no row, for example
    // because the table does not exist.
    int count(const QString& table) {
        QSqlQuery query(module->database());
        query.exec(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(table));
        return query.next() ? query.value(0).toInt() : -1;
    }
    // True when any settings key begins with the table's layout group name followed by '/'.
    bool hasLayout(const QString& table) {
        const QString group = TableBrowser::layoutGroupOf(table) + QLatin1Char('/');
        for (const auto& key : settings->allKeys())
            if (key.startsWith(group))
                return true;
        return false;
    }
    // The error boxes shown so far.
    std::vector<MessageRequest> errors() {
        // Filters by the error icon, so questions and plain messages are not counted as errors.
        std::vector<MessageRequest> boxes;
        for (const auto& message : dialogs.messages())
            if (message.icon == DialogIcon::Error)
                boxes.push_back(message);
        return boxes;
    }

    // Created in startWithCommands and null before it.
    SchemaCommands* commands = nullptr;
    // Decides what the column form returns; unset, the form counts as cancelled.
    std::function<bool(NewColumnDialog&)> fillForm;
    // Counts how often the column form was shown, including cancelled ones.
    int formsShown = 0;
};

// A fresh form: placeholder name, OK enabled, Required checked, 15 types with TEXT chosen and 255
// sizes with 255 chosen, giving "TEXT(255) NOT NULL".
TEST(ColumnDialog, StartsWithTextAndFollowsTheTypeAndName) {
    NewColumnDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Новая колонка");
    EXPECT_EQ(dialog.nameEdit().text(), "Введите название колонки");
    EXPECT_TRUE(dialog.okButton().isEnabled());
    EXPECT_TRUE(dialog.requiredBox().isChecked());
    ASSERT_EQ(dialog.typeList().count(), 15);
    EXPECT_EQ(dialog.typeList().currentText(), "TEXT");
    EXPECT_EQ(dialog.sizeList().count(), 255);
    EXPECT_EQ(dialog.sizeList().currentText(), "255");
    EXPECT_EQ(dialog.typeText(), "TEXT(255) NOT NULL");

    // For each type the size list is rebuilt: BINARY offers 510 sizes and ends up at 510, INTEGER
    // and IMAGE take no size, so their list is empty and disabled and the size part drops out of
    // the type text.
    const struct {
        const char* type;
        int sizes;
        const char* typeText;
    } cases[] = {{"BINARY", 510, "BINARY(510) NOT NULL"},
                 {"INTEGER", 0, "INTEGER NOT NULL"},
                 {"CHARACTER", 255, "CHARACTER(255) NOT NULL"},
                 {"IMAGE", 0, "IMAGE NOT NULL"}};
    for (const auto& c : cases) {
        const int index = dialog.typeList().findText(c.type);
        dialog.typeList().setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, so it is emitted by hand for the form to
        // follow the new type.
        emit dialog.typeList().activated(index);
        EXPECT_EQ(dialog.sizeList().count(), c.sizes) << c.type;
        EXPECT_EQ(dialog.sizeList().isEnabled(), c.sizes > 0) << c.type;
        EXPECT_EQ(dialog.typeText(), c.typeText) << c.type;
    }
    // Unchecking Required removes " NOT NULL", and an empty name disables OK until some text is
    // typed again.
    dialog.requiredBox().setChecked(false);
    EXPECT_EQ(dialog.typeText(), "IMAGE");
    dialog.nameEdit().clear();
    EXPECT_FALSE(dialog.okButton().isEnabled());
    dialog.nameEdit().setText("x");
    EXPECT_TRUE(dialog.okButton().isEnabled());
}

TEST_F(SchemaWindowTest, NewColumnAtOnceAddsARequiredTextColumnAndReopensTheGrid) {
    prepare({"INSERT INTO \"База изделий\" (\"Дом\") VALUES ('1')"});
    startWithCommands();
    // fillForm is still unset, so the form is shown once and counts as cancelled, and no column is
    // added.
    trigger("CreateColumn"); // cancelled: nothing changes
    EXPECT_EQ(formsShown, 1);
    EXPECT_EQ(field("Введите название колонки"), -1);

    // Accepting the untouched form adds a column named after the placeholder text itself; the
    // existing row is kept.
    fillForm = [](NewColumnDialog&) { return true; };
    trigger("CreateColumn");
    EXPECT_TRUE(data().isOpen());
    EXPECT_GE(field("Введите название колонки"), 0);
    EXPECT_EQ(data().rowCount(), 1);
    EXPECT_TRUE(errors().empty());

    // The same name again: the database's refusal in the error box, the grid open again.
    trigger("CreateColumn");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(data().isOpen());
}

TEST_F(SchemaWindowTest, NewTableDetailsTheCurrentOneAndTakesItsSortedPlace) {
    // The table is named "Я" so that a new table has to be placed between it and "База изделий".
    prepare({"CREATE TABLE Я (\"№\" INTEGER PRIMARY KEY AUTOINCREMENT)"});
    startWithCommands();
    choose(ProductBaseTable);
    // A cancelled prompt, an empty name and a name starting with "_" each create no table and show
    // no message.
    for (const auto& answer : {std::optional<QString>(), std::optional<QString>(""),
                               std::optional<QString>("_Скрытая")}) {
        dialogs.answerText(answer);
        trigger("CreateTable");
    }
    EXPECT_EQ(tables(), (QStringList{"База изделий", "Я"}));
    EXPECT_EQ(dialogs.messages().size(), 0u);

    // A valid name creates the table in its sorted place, opens it, and gives it two fields, one
    // of them "№ записи", which refers to the table that was current.
    dialogs.answerText(QString("Ремонты"));
    trigger("CreateTable");
    EXPECT_EQ(dialogs.asked.back().input.caption, "Введите название таблицы");
    EXPECT_EQ(tables(), (QStringList{"База изделий", "Ремонты", "Я"}));
    EXPECT_EQ(form->currentTable(), "Ремонты");
    EXPECT_EQ(data().fields().size(), 2);
    EXPECT_GE(field("№ записи"), 0);
}

TEST_F(SchemaWindowTest, DroppingTables) {
    startWithCommands();
    // With only one table nothing is asked and nothing is dropped.
    trigger("DropTable"); // the only table: not even a question
    EXPECT_TRUE(dialogs.asked.empty());

    dialogs.answerText(QString("Ремонты"));
    trigger("CreateTable");
    // Saving the layout gives "Ремонты" a settings group, so the later drop can be seen removing
    // it.
    grid().saveTableLayout(false);
    choose(ProductBaseTable);
    // Referred to by "Ремонты": refused with an error, still listed and shown.
    dialogs.answer(ButtonYes);
    trigger("DropTable");
    EXPECT_EQ(dialogs.messages().front().caption, ProductBaseTable);
    EXPECT_EQ(dialogs.messages().front().text, "Удалить?");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_TRUE(tables().contains(ProductBaseTable));
    EXPECT_TRUE(data().isOpen());

    choose("Ремонты");
    EXPECT_TRUE(hasLayout("Ремонты"));
    // No keeps the table; Yes drops it, switches back to "База изделий", removes its layout group
    // and adds no second error.
    dialogs.answer(ButtonNo);
    trigger("DropTable");
    EXPECT_TRUE(tables().contains("Ремонты"));
    dialogs.answer(ButtonYes);
    trigger("DropTable");
    EXPECT_EQ(tables(), QStringList{ProductBaseTable});
    EXPECT_EQ(form->currentTable(), ProductBaseTable);
    EXPECT_FALSE(hasLayout("Ремонты"));
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(SchemaWindowTest, ChangingAndDroppingTheFocusedColumn) {
    prepare({"INSERT INTO \"База изделий\" (\"Дом\") VALUES ('0012')"});
    startWithCommands();
    // ChangeColumn does nothing for "№" and "КФ", not even show the form, so formsShown stays at
    // 0.
    for (const char* untouchable : {"№", "КФ"}) {
        focusColumn(untouchable);
        trigger("ChangeColumn");
    }
    EXPECT_EQ(formsShown, 0);

    focusColumn("Дом");
    // For an existing column the name is shown but locked and no type is chosen; choosing INTEGER
    // turns the stored "0012" into 12.
    fillForm = [](NewColumnDialog& dialog) {
        EXPECT_FALSE(dialog.nameEdit().isEnabled());
        EXPECT_EQ(dialog.nameEdit().text(), "Дом");
        EXPECT_EQ(dialog.typeList().currentIndex(), -1);
        dialog.typeList().setCurrentText("INTEGER");
        return true;
    };
    trigger("ChangeColumn");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(data().value(0, field("Дом")).toInt(), 12);

    // No type chosen: refused with an error, the grid open again.
    focusColumn("Дом");
    // Accepting the form without choosing a type fails with one error box, and the grid is opened
    // again.
    fillForm = [](NewColumnDialog&) { return true; };
    trigger("ChangeColumn");
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_TRUE(data().isOpen());

    focusColumn("Прошивка");
    // An ordinary column is dropped after Yes to "Удалить?".
    dialogs.answer(ButtonYes);
    trigger("DropColumn");
    EXPECT_EQ(field("Прошивка"), -1);
    EXPECT_TRUE(data().isOpen());
}

TEST_F(SchemaWindowTest, TheKeyAndTheConfigurationAreNeverDroppedAndOtherKeysSayWhy) {
    // "КФ" holds a two-byte blob so that its survival can be checked after the refused drops.
    prepare({"INSERT INTO \"База изделий\" (\"КФ\") VALUES (x'0102')"});
    {
        ScopedDatabase database(files.databasePath, false);
        createDetailTable(database.db(), SqliteDialect(), QStringLiteral("Подъезды"),
                          ProductBaseTable);
        runStatement(database.db(), "INSERT INTO \"Подъезды\" (\"№ записи\") VALUES (1)");
    }
    startWithCommands();
    choose(ProductBaseTable);
    // Nothing is asked and nothing goes, as "Изменить колонку" does for them.
    for (const char* untouchable : {"№", "КФ"}) {
        focusColumn(untouchable);
        trigger("DropColumn");
        EXPECT_GE(field(untouchable), 0) << untouchable;
    }
    EXPECT_TRUE(dialogs.asked.empty());
    // The blob is read back from the database and still has its two bytes.
    EXPECT_EQ(module->readBlob(ProductBaseTable, "КФ", data().recordKey(0)).size(), 2);

    // The column a detail table refers to its site with goes only with the table.
    choose(QStringLiteral("Подъезды"));
    // The column of the detail table that refers to its site is refused only after the question,
    // with an error naming both tables, and it stays in the grid.
    focusColumn("№ записи");
    dialogs.answer(ButtonYes); // "Удалить?"
    trigger("DropColumn");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].text, "Колонку \"№ записи\" нельзя удалить: ею записи таблицы "
                                "\"Подъезды\" ссылаются на записи таблицы \"База изделий\"");
    EXPECT_GE(field("№ записи"), 0);
    EXPECT_TRUE(data().isOpen());
}

TEST_F(SchemaWindowTest, ImportOnlyFromTheSitesTableAndRestoredOnFailure) {
    prepare({"CREATE TABLE Другая (\"№\" INTEGER PRIMARY KEY AUTOINCREMENT)"});
    const QString base = folder.filePath("base.ptr");
    test::writeProductBase(base, {{test::hexImageText()}, {QVariant()}});
    startWithCommands();
    // Import acts only while "База изделий" is current, so from "Другая" nothing is asked.
    choose("Другая");
    trigger("Import");
    EXPECT_TRUE(dialogs.asked.empty());

    choose(ProductBaseTable);
    dialogs.answerText(base);
    // The file prompt uses the .ptr filter and suffix; the good file adds its two records, the
    // first with an 8192-byte image, and shows no message.
    trigger("Import");
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.front().file.filter, "Базы TKM-R1|*.ptr");
    EXPECT_EQ(dialogs.asked.front().file.defaultSuffix, "ptr");
    EXPECT_TRUE(dialogs.messages().empty()); // no message on success
    ASSERT_EQ(data().rowCount(), 2);
    EXPECT_EQ(data().value(0, field("Улица")).toString(), "Street 1");
    EXPECT_EQ(module->readBlob(ProductBaseTable, "КФ", data().recordKey(0)).size(), 8192);

    const QString broken = folder.filePath("broken.ptr");
    test::writeProductBase(broken, {{test::hexImageText()}}, {"Zakaz"});
    // The broken file gives one error box; the grid, its row count, the SQL count and the grid's
    // painting are all as before the attempt.
    dialogs.answerText(broken);
    trigger("Import");
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_TRUE(data().isOpen());
    EXPECT_EQ(data().rowCount(), 2);
    EXPECT_TRUE(grid().tableView().updatesEnabled());
    EXPECT_EQ(count(ProductBaseTable), 2);
}

} // namespace
