/*
 * Drives the main window through the WindowTest fixture: each test prepares the database with SQL,
 * starts the window, and then checks the table selector, the enabled state of named commands, the
 * status panels and the message boxes that the scripted dialogs record. An answer to a question is
 * queued with dialogs.answer before the action that asks it, and dialogs.clear empties the record
 * between the phases of a test. Settings written during one run are read by the next start or
 * restart, which is how the saved table index, the title, the grid style and the search mode are
 * checked across runs.
 */
#include "WindowFixture.h"
#include "app/GridStyles.h"
#include "app/GridView.h"
#include "core/Errors.h"
#include "dialogs/AppException.h"

#include <QFileInfo>
#include <QStatusBar>

using namespace tkm;
using tkm::test::WindowTest;

namespace {

// Collects every item text of the combo box in index order, so a whole selector list can be
// compared with one QStringList literal; an empty combo gives an empty list.
QStringList items(const QComboBox& combo) {
    QStringList result;
    for (int i = 0; i < combo.count(); ++i)
        result << combo.itemText(i);
    return result;
}

} // namespace

// The prepared tables include one whose name begins with "__" and a view; neither may reach the
// selector, while the default "База изделий" stays listed after the two Latin names.
TEST_F(WindowTest, StartListsTablesSortedAndHidesWorkTablesAndViews) {
    prepare({"CREATE TABLE zeta (\"№\" INTEGER PRIMARY KEY, x TEXT)",
             "CREATE TABLE \"Alpha\" (\"№\" INTEGER PRIMARY KEY, y TEXT)",
             "CREATE TABLE \"__Квартиры\" (\"№\" INTEGER)", "CREATE VIEW seen AS SELECT 1"});
    start();
    EXPECT_EQ(form->windowTitle(), "АРМ Сервиса TKM-R2");
    // The whole list is compared, so a hidden table that slipped in or a change of order fails
    // here.
    EXPECT_EQ(items(form->workSelector()), (QStringList{"Alpha", "zeta", "База изделий"}));
    // The saved index (none yet: 0) opens the first table.
    EXPECT_EQ(form->currentTable(), "Alpha");
    EXPECT_TRUE(data().isOpen());
    EXPECT_TRUE(form->workSelector().isEnabled());
    EXPECT_TRUE(command("Exit")->isEnabled());
    // An ordinary start asks no question at all.
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(WindowTest, SavedIndexBeyondTheListOpensNothing) {
    // Index 7 lies beyond the selector's items, so nothing can be selected from it.
    settings->setValue("Общие настройки/Tag", 7);
    start();
    EXPECT_EQ(form->workSelector().currentIndex(), -1);
    EXPECT_FALSE(data().isOpen());
    EXPECT_TRUE(form->currentTable().isEmpty());
    // Each of these commands needs an open data set, so all of them stay disabled while no table
    // is open.
    for (const char* name : {"Exit", "ConfigEditor", "CreateTable", "dxBarDBNavInsert"})
        EXPECT_FALSE(command(name)->isEnabled()) << name;
    // A table can still be chosen.
    EXPECT_TRUE(form->workSelector().isEnabled());
    // With the default database "База изделий" is the only table, so choosing it by name writes 0
    // back as the saved index.
    choose(ProductBaseTable);
    EXPECT_TRUE(data().isOpen());
    EXPECT_EQ(form->savedTableIndex(), 0);
}

TEST_F(WindowTest, EmptyDatabaseLeavesTheSelectorEmptyAndDisabled) {
    // Dropping the single default table leaves the database with no table at all.
    prepare({"DROP TABLE \"База изделий\""});
    start();
    EXPECT_EQ(form->workSelector().count(), 0);
    EXPECT_FALSE(form->workSelector().isEnabled());
    EXPECT_FALSE(command("Exit")->isEnabled());
    // Exit is disabled, yet the window's close still asks its question, and the queued Yes lets it
    // close.
    dialogs.answer(ButtonYes);
    EXPECT_TRUE(form->close()); // the window's own close button still works
}

// Each case gives start a data link that cannot yield a connection: a .udl that does not exist, a
// .udl naming a missing database file, and a server link whose host is a plain folder path.
TEST_F(WindowTest, MissingOrBrokenDataLinkShowsOneErrorBoxAndEnds) {
    const struct {
        const char* name;
        QString udl;
    } cases[] = {
        {"missing udl", folder.filePath("nowhere/ZemkoARM.udl")},
        {"udl naming a missing database",
         [&] {
             const QString udl = folder.filePath("other.udl");
             writeDataLink(udl, "missing.sqlite");
             return udl;
         }()},
        {"udl naming a server that does not answer",
         [&] {
             DataLink link;
             link.host = folder.path(); // no server listens on a socket here
             link.database = QStringLiteral("zemko");
             link.user = QStringLiteral("engineer");
             const QString udl = folder.filePath("server.udl");
             writeServerDataLink(udl, link);
             return udl;
         }()},
    };
    for (const auto& c : cases) {
        // The same fixture runs all three starts, so the dialog record and the termination counter
        // are reset for each case.
        dialogs.clear();
        terminations = 0;
        start(c.udl);
        const auto boxes = dialogs.messages();
        // Exactly one error box, one beep and one termination per case; a second box would mean
        // the failure was reported twice.
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].caption, "[TMainForm] {Exception}") << c.name;
        EXPECT_EQ(boxes[0].icon, DialogIcon::Error);
        EXPECT_EQ(dialogs.beeps, 1);
        EXPECT_EQ(terminations, 1) << c.name;
        EXPECT_TRUE(form->terminated());
        // Trying to open the missing database must not create the file as a side effect.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing.sqlite")));
    }
}

TEST_F(WindowTest, CloseIsRefusedWhileARecordIsEditedAndNoKeepsTheWindow) {
    prepare({"INSERT INTO \"База изделий\" (\"Улица\") VALUES ('Лесная')"});
    start();
    ASSERT_TRUE(data().isOpen());

    // "Выйти?" answered No keeps the window.
    dialogs.answer(ButtonNo);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text, "Выйти?");
    EXPECT_EQ(dialogs.messages()[0].caption, "АРМ Сервиса TKM-R2");
    EXPECT_TRUE(form->isVisible());

    // A pending edit refuses the close and survives it.
    dialogs.clear();
    // Editing a cell through the model puts the data set into Edit state; from then on Post is
    // enabled, and Exit and ConfigEditor stay disabled until the edit is posted or cancelled.
    data().setData(data().index(0, field("Улица")), QStringLiteral("Садовая"), Qt::EditRole);
    EXPECT_TRUE(command("dxBarDBNavPost")->isEnabled());
    EXPECT_FALSE(command("Exit")->isEnabled());
    EXPECT_FALSE(command("ConfigEditor")->isEnabled());
    // With an edit pending, no "Выйти?" question is asked; the unsaved-changes box is shown
    // instead, and both the Edit state and the typed value are kept.
    EXPECT_FALSE(form->close());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].caption, "Невозможно безопасно закрыть");
    EXPECT_EQ(dialogs.messages()[0].text, "Не все изменения сохранены");
    EXPECT_EQ(data().state(), BrowseDataSet::State::Edit);
    EXPECT_EQ(data().value(0, field("Улица")).toString(), "Садовая");

    // Posting makes closing possible again.
    command("dxBarDBNavPost")->trigger();
    EXPECT_TRUE(command("Exit")->isEnabled());
    dialogs.clear();
    dialogs.answer(ButtonYes);
    EXPECT_TRUE(form->close());
}

TEST_F(WindowTest, ErrorsEscapingAnEventReachTheErrorBox) {
    start();
    // A local object whose event handler throws RangeError for a User event, so the exception
    // leaves the event call itself and not a test function.
    struct Thrower : QObject {
        bool event(QEvent* event) override {
            if (event->type() == QEvent::User)
                throw RangeError();
            return QObject::event(event);
        }
    } thrower;
    // Posting rather than sending makes the throw happen inside processEvents, so it passes
    // through the application's event dispatch, which is what must turn it into the error box.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QApplication::processEvents();
    const auto boxes = dialogs.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Range check error");
    // Only the end of the caption is fixed: it names the exception class, while the part before it
    // is not checked.
    EXPECT_TRUE(boxes[0].caption.endsWith("] {ERangeError}"));
    EXPECT_EQ(terminations, 0); // the connection is up: the program goes on
}

TEST_F(WindowTest, ChangeStyleStepsThroughTheSchemesAndWraps) {
    start();
    // The scheme list has 34 entries; the trace below relies on the first two names and on the one
    // set here being the last.
    EXPECT_EQ(gridStyleCount(), 34);
    // From the last scheme ChangeStyle wraps to the first and then steps to the second; from a
    // name that is not in the list it also starts again at the first.
    grid().setStyleSheetName("High Contrast White (large)");
    command("ChangeStyle")->trigger();
    EXPECT_EQ(grid().styleSheetName(), "DevExpress");
    command("ChangeStyle")->trigger();
    EXPECT_EQ(grid().styleSheetName(), "UserFormat1");
    grid().setStyleSheetName("no such scheme");
    command("ChangeStyle")->trigger();
    EXPECT_EQ(grid().styleSheetName(), "DevExpress");
}

TEST_F(WindowTest, WindowSettingsSurviveARestartAndResetClearsThem) {
    start();
    // Title, grid style and the FastSearch toggle are all changed before the restart, so each of
    // them must come back from settings.
    form->setWindowTitle("Другой заголовок");
    grid().setStyleSheetName("Rose");
    command("FastSearch")->trigger();
    restart();
    EXPECT_EQ(form->windowTitle(), "Другой заголовок");
    EXPECT_EQ(grid().styleSheetName(), "Rose");
    EXPECT_TRUE(grid().incSearch());
    EXPECT_TRUE(command("FastSearch")->isChecked());

    // OptionsReset shows no message, and after the next restart the defaults are back.
    command("OptionsReset")->trigger();
    EXPECT_TRUE(dialogs.messages().empty());
    restart();
    EXPECT_EQ(form->windowTitle(), "АРМ Сервиса TKM-R2");
    EXPECT_EQ(grid().styleSheetName(), "");
    // Only the layout of the table shown at the close was written again.
    EXPECT_EQ(settings->childGroups(), QStringList{"Таблицы"});
}

TEST_F(WindowTest, StatusPanelsShowRecordNumberAndColumnCaption) {
    prepare({"INSERT INTO \"База изделий\" (\"Улица\") VALUES ('a'), ('b'), ('c')"});
    start();
    // Moving the current cell to row index 2 makes panel 0 show the 1-based record number "3" and
    // panel 2 the caption of the current column.
    grid().tableView().setCurrentIndex(data().index(2, field("Улица")));
    EXPECT_EQ(form->statusPanelText(0), "3");
    EXPECT_EQ(form->statusPanelText(2), "Улица");
    // Insert starts a record that has no number yet, so panel 0 goes empty; Cancel discards it and
    // the row count stays at 3.
    command("dxBarDBNavInsert")->trigger();
    EXPECT_EQ(form->statusPanelText(0), ""); // the new record has no number yet
    command("dxBarDBNavCancel")->trigger();
    EXPECT_EQ(data().rowCount(), 3);
}

TEST_F(WindowTest, DeleteAsksFirst) {
    prepare({"INSERT INTO \"База изделий\" (\"Улица\") VALUES ('a'), ('b')"});
    start();
    // No leaves both rows; Yes removes one; each trigger asks "Удалить запись?", so two questions
    // are recorded.
    dialogs.answer(ButtonNo);
    command("dxBarDBNavDelete")->trigger();
    EXPECT_EQ(data().rowCount(), 2);
    dialogs.answer(ButtonYes);
    command("dxBarDBNavDelete")->trigger();
    EXPECT_EQ(data().rowCount(), 1);
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[1].text, "Удалить запись?");
}
