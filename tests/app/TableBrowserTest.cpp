/*
 * Drives the table browser of the main window through its grid and its commands. Covered here are
 * column names by position, one- and many-column sorting and filtering that keep the focused
 * record, the blob column's button that raises the configuration-transfer signal without loading
 * bytes, layouts kept per table across a restart, the widening-only "DataAlign" command, the
 * enabling of the record commands and incremental search. Each test gets the twelve product
 * records made in SetUp, starts the window, and for persistence closes and reopens it.
 */
#include "WindowFixture.h"
#include "app/GridView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>

using namespace tkm;
using tkm::test::WindowTest;

namespace {

// Seeds twelve records in "База изделий" before each test, each with a street, a house number and
// an 8192-byte image.
class BrowserTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // If the base setup has already failed fatally, gtest skips the test body, so inserting
        // rows would only add noise.
        if (HasFatalFailure())
            return;
        QStringList rows;
        for (int i = 1; i <= 12; ++i)
            rows << QStringLiteral("('Улица %1', '%2', ?)").arg(QChar(u'A' + (i * 5) % 12)).arg(i);
        // One multi-row INSERT with one placeholder per row, bound to twelve identical blobs of
        // 0x11 bytes; the blob test later checks that the size is 8192.
        prepare(
            {QStringLiteral("INSERT INTO \"База изделий\" (\"Улица\", \"Дом\", \"КФ\") VALUES ") +
             rows.join(',')},
            QVariantList(12, QByteArray(8192, char(0x11))));
    }
    QHeaderView& header() { return *grid().tableView().horizontalHeader(); }
    void focusRecord(int recordNo) {
        // Finds the row by the "№" key rather than by position, so the right record is found after
        // sorting or filtering.
        const int row = data().locate(field("№"), recordNo);
        ASSERT_GE(row, 0);
        grid().tableView().setCurrentIndex(data().index(row, field("Улица")));
    }
};

} // namespace

TEST_F(BrowserTest, ColumnsAreNamedByPosition) {
    start();
    // The two expectations show the position written in three hex digits after an underscore: 10
    // becomes "_00A".
    EXPECT_EQ(TableBrowser::columnName(0), "_000");
    EXPECT_EQ(TableBrowser::columnName(10), "_00A");
    EXPECT_EQ(data().columnCount(), 19);
}

TEST_F(BrowserTest, SortingKeepsOneOrderByAndTheFocusedRecord) {
    start();
    focusRecord(7);
    const int street = field("Улица");
    grid().sortByColumn(street, Qt::NoModifier);
    // Clicking the same column again flips it to descending, and the command text must still hold
    // a single ORDER BY.
    grid().sortByColumn(street, Qt::NoModifier); // second click: descending
    EXPECT_EQ(data().commandText().count("ORDER BY"), 1);
    EXPECT_TRUE(data().commandText().endsWith("ORDER BY\"Улица\" DESC"));
    // The focus follows the record, not the row, and status panel 0 shows its number.
    EXPECT_EQ(grid().currentRecordNo(), 7);
    EXPECT_EQ(form->statusPanelText(0), "7");

    grid().sortByColumn(field("Дом"), Qt::ControlModifier); // adds a column
    EXPECT_TRUE(data().commandText().endsWith("ORDER BY\"Улица\" DESC,\"Дом\""));
    grid().sortByColumn(field("Дом"), Qt::ControlModifier);
    // Ctrl+clicks on one column cycle through ascending, descending and removed.
    grid().sortByColumn(field("Дом"), Qt::ControlModifier); // third Ctrl+click drops it
    // "Улица" is already descending, so one more Ctrl+click drops it, and no ORDER BY is left.
    grid().sortByColumn(street, Qt::ControlModifier);       // descending column: dropped
    EXPECT_FALSE(data().commandText().contains("ORDER BY"));
    EXPECT_EQ(grid().currentRecordNo(), 7);
}

TEST_F(BrowserTest, FilterKeepsTheFocusedRecordWhenItStillPasses) {
    start();
    focusRecord(5);
    // House numbers equal record numbers here, so "Дом" > 3 keeps record 5 and drops records 1 to
    // 3.
    grid().applyFilter({{"Дом", FilterCondition::Operator::Greater, 3}});
    EXPECT_EQ(grid().currentRecordNo(), 5);
    EXPECT_LT(data().rowCount(), 12);
    grid().applyFilter({});
    EXPECT_EQ(data().rowCount(), 12);
    EXPECT_EQ(grid().currentRecordNo(), 5);
}

TEST_F(BrowserTest, BlobColumnShowsAButtonAndNeverLoadsTheBytes) {
    int dispatched = 0;
    QObject* dispatchSender = nullptr;
    start();
    QObject::connect(form.get(), &MainWindow::configurationTransferRequested, [&](QObject* sender) {
        ++dispatched;
        dispatchSender = sender;
    });
    const int image = field("КФ");
    auto& view = grid().tableView();
    EXPECT_NE(qobject_cast<BlobButtonDelegate*>(view.itemDelegateForColumn(image)), nullptr);
    EXPECT_EQ(header().model()->headerData(image, Qt::Horizontal).toString(), "КФ");
    for (int row = 0; row < data().rowCount(); ++row)
        ASSERT_NE(data().value(row, image).typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(data().flags(data().index(0, image)) & Qt::ItemIsEditable);

    // Widens the view so the image column has a real rectangle to click.
    view.resize(1200, 400);
    view.scrollTo(data().index(3, image));
    const QRect cell = view.visualRect(data().index(3, image));
    ASSERT_TRUE(cell.isValid());
    // A click on the button cell raises the signal with the view as sender and moves the current
    // row to 3.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(dispatchSender, &view);
    EXPECT_EQ(grid().currentRow(), 3);
    // The dispatcher finds the record and reads the image itself, by key.
    EXPECT_EQ(module->readBlob(ProductBaseTable, "КФ", data().recordKey(3)).size(), 8192);

    // The "ConfigEditor" command raises the same signal, which makes it the second dispatch.
    command("ConfigEditor")->trigger();
    EXPECT_EQ(dispatched, 2);
}

TEST_F(BrowserTest, LayoutsSurviveARestartPerTableWithTheFocusedRecord) {
    // A second table with three rows shows that layouts are kept per table.
    prepare({"CREATE TABLE \"Работы\" (\"№\" INTEGER PRIMARY KEY, \"Что\" TEXT(20), \"Когда\" "
             "DATETIME TEXT)",
             "INSERT INTO \"Работы\" (\"Что\") VALUES ('a'), ('b'), ('c')"});
    start();
    choose(ProductBaseTable);
    header().resizeSection(field("Улица"), 222);
    header().resizeSection(field("Дата"), 111);
    header().moveSection(header().visualIndex(field("Дом")), 0);
    grid().setColumnVisible(field("Дата"), false);
    grid().setGroupIndex(field("Модель"), 0);
    focusRecord(9);

    choose("Работы");
    header().resizeSection(1, 77);
    grid().tableView().setCurrentIndex(data().index(1, 1));

    restart(); // reopens "Работы", the table chosen last
    EXPECT_EQ(form->currentTable(), "Работы");
    EXPECT_EQ(header().sectionSize(1), 77);
    // Row 1 of "Работы" is the record with "№" 2.
    EXPECT_EQ(grid().currentRecordNo(), 2);

    choose(ProductBaseTable);
    EXPECT_EQ(header().sectionSize(field("Улица")), 222);
    EXPECT_EQ(header().visualIndex(field("Дом")), 0);
    EXPECT_EQ(header().visualIndex(field("№")), 1);
    EXPECT_TRUE(header().isSectionHidden(field("Дата")));
    grid().setColumnVisible(field("Дата"), true); // shown again at its own width
    EXPECT_EQ(header().sectionSize(field("Дата")), 111);
    EXPECT_EQ(grid().groupIndex(field("Модель")), 0);
    EXPECT_EQ(grid().groupIndex(field("Улица")), -1);
    EXPECT_EQ(grid().currentRecordNo(), 9);
}

// Entries are keyed by field position: dropping a column that is not the last hands its
// entry to the column that moves into its place.
TEST_F(BrowserTest, LayoutFollowsPositionsAfterADroppedColumn) {
    prepare({"CREATE TABLE t (\"№\" INTEGER PRIMARY KEY, a TEXT, b TEXT, c TEXT)"});
    start();
    choose("t");
    const int widths[] = {40, 50, 60, 70};
    for (int i = 0; i < 4; ++i)
        header().resizeSection(i, widths[i]);
    // Closing asks "Выйти?", so a Yes is scripted first.
    dialogs.answer(ButtonYes);
    ASSERT_TRUE(form->close());
    form.reset();
    module.reset();
    // The column is dropped while the window is closed, so the restart reads a table with three
    // columns.
    prepare({"ALTER TABLE t DROP COLUMN a"});
    dialogs.clear();
    start();
    ASSERT_EQ(form->currentTable(), "t");
    ASSERT_EQ(data().columnCount(), 3);
    EXPECT_EQ(header().sectionSize(0), 40);
    EXPECT_EQ(header().sectionSize(1), 50); // "b" now sits where "a" was
    EXPECT_EQ(header().sectionSize(2), 60);
}

TEST_F(BrowserTest, DataAlignOnlyWidensAndTheChooserToggles) {
    start();
    const int street = field("Улица");
    const int house = field("Дом");
    header().resizeSection(street, 20);
    // A column already wider than its data must keep its width.
    header().resizeSection(house, 400);
    command("DataAlign")->trigger();
    EXPECT_GT(header().sectionSize(street), 20);
    EXPECT_EQ(header().sectionSize(house), 400);

    command("ShowHideColumns")->trigger();
    EXPECT_TRUE(grid().columnChooserVisible());
    command("ShowHideColumns")->trigger();
    EXPECT_FALSE(grid().columnChooserVisible());
}

TEST_F(BrowserTest, RecordCommandsFollowTheDataSet) {
    start();
    // The window opens on the first record, so "First" is disabled.
    EXPECT_FALSE(command("dxBarDBNavFirst")->isEnabled()); // on the first record
    EXPECT_TRUE(command("dxBarDBNavNext")->isEnabled());
    command("dxBarDBNavLast")->trigger();
    EXPECT_EQ(grid().currentRow(), 11);
    EXPECT_FALSE(command("dxBarDBNavNext")->isEnabled());
    EXPECT_FALSE(command("dxBarDBNavPost")->isEnabled());
    // Edit enables Post and Cancel and disables itself until the record is posted or cancelled.
    command("dxBarDBNavEdit")->trigger();
    EXPECT_TRUE(command("dxBarDBNavPost")->isEnabled());
    EXPECT_TRUE(command("dxBarDBNavCancel")->isEnabled());
    EXPECT_FALSE(command("dxBarDBNavEdit")->isEnabled());
    command("dxBarDBNavCancel")->trigger();
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
    command("dxBarDBNavRefresh")->trigger();
    EXPECT_EQ(grid().currentRow(), 11);
}

// Types text the way a keyboard does (QTest's key helpers know only Latin letters).
static void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // The key code is a placeholder; the widget reads the character from the event's text, so
        // Cyrillic arrives unchanged.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

TEST_F(BrowserTest, FastSearchTypesIntoTheSearchInsteadOfTheCell) {
    start();
    const int street = field("Улица");
    auto& view = grid().tableView();
    view.setCurrentIndex(data().index(0, street));
    command("FastSearch")->trigger();
    ASSERT_TRUE(grid().incSearch());
    // In incremental search, typing moves to the record whose street matches (i=3 gives "Улица D")
    // and never starts an edit.
    typeText(&view, QStringLiteral("Улица D"));
    EXPECT_EQ(data().value(grid().currentRow(), street).toString(), "Улица D");
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);

    command("FastSearch")->trigger(); // off: typing edits the cell again
    typeText(&view, QStringLiteral("Я"));
    // Committing the cell editor opened by typing puts the data set into Edit.
    view.commitOpenEditor();
    EXPECT_EQ(data().state(), BrowseDataSet::State::Edit);
}
