// "Найти ключ" and "Печать" in the window: the search window typed into and fed by the
// simulated reader, the chosen site focused in the grid, and the card saved as a PDF that
// pdftotext reads back.

#include "app/SiteCommands.h"
#include "StationFixture.h"
#include "app/KeySearchWindow.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>

using namespace tkm;
using namespace tkm::test;

namespace {

// The same 16-digit uppercase hex form as the reader panel; the search window is expected to
// receive a touched key in this form.
QString idText(uint64_t id) {
    return QString::asprintf("%016llX", static_cast<unsigned long long>(id));
}

class SiteCommandsTest : public StationTest {
  protected:
    // Inserts three sites: the first with an image holding "AB123456" at position 2, the second
    // with a panel image holding "123456" at position 14, and the third with 32704 bytes of 0xFF
    // that cannot be read as an image. "Заметки" lets tests start on a table other than "База
    // изделий", and SiteCommands is given the station's reader so that touched keys reach the
    // search window.
    void SetUp() override {
        StationTest::SetUp();
        const QString insert = "INSERT INTO \"База изделий\" (\"КФ\", \"Улица\", \"Дом\", "
                               "\"Подъезд\") VALUES (?, ?, ?, ?)";
        prepare({insert},
                {qbytes(withKeys(newKbxImage(), {{2, "AB123456"}})), "Садовая", "12", "1"});
        prepare({insert}, {qbytes(withKeys(newCallPanelImage(2, "HU310"), {{14, "123456"}})),
                           "Речная", "21", "1"});
        prepare({insert}, {QByteArray(32704, char(0xFF)), "Садовая", "14", "2"});
        prepare({"CREATE TABLE \"Заметки\" (\"№\" INTEGER PRIMARY KEY, \"Текст\" TEXT)",
                 "INSERT INTO \"Заметки\" (\"Текст\") VALUES ('первая')"});
        startStation({});
        commands = new SiteCommands(*form, *module, dialogs, &station->reader());
    }

    KeySearchWindow& searchWindow() { return commands->keySearchWindow(); }
    // Reads one result row as texts, with "?" for a missing cell so a gap shows up in the
    // comparison.
    QStringList resultLine(int row) {
        QStringList texts;
        QTableWidget& results = searchWindow().results();
        for (int column = 0; column < results.columnCount(); ++column)
            texts << (results.item(row, column) ? results.item(row, column)->text() : "?");
        return texts;
    }

    // Touches a key to the reader (alone) and lets the polling see it.
    void touch(uint64_t romId) {
        line.detachAll();
        line.attach(std::make_shared<sim::PlainKey>(romId));
        station->reader().poll();
    }

    SiteCommands* commands = nullptr; // owned by the window
    // The id that both the first and the second site are expected to match.
    const uint64_t id = sim::makeRomId(0x01, 0x0000AB123456ULL);
};

TEST_F(SiteCommandsTest, FoundSitesAreListedAndTheChosenOneIsFocused) {
    choose("Заметки");
    ASSERT_TRUE(command("FindKey")->isEnabled());
    EXPECT_EQ(command("FindKey")->shortcut(), QKeySequence("Ctrl+F"));
    command("FindKey")->trigger();
    ASSERT_TRUE(searchWindow().isVisible());

    // Lowercase text with spaces around it must still find both sites.
    searchWindow().keyEdit().setText("  " + idText(id).toLower() + " ");
    searchWindow().findButton().click();
    QTableWidget& results = searchWindow().results();
    ASSERT_EQ(results.rowCount(), 2);
    // The key positions show 1-based: position 2 appears as "3" and position 14 as "15".
    EXPECT_EQ(resultLine(0), (QStringList{"1", "Садовая", "12", "1", "KBX", "3", ""}));
    EXPECT_EQ(resultLine(1), (QStringList{"2", "Речная", "21", "1", "MK610", "15", "3"}));
    // The third site's unreadable image is counted in the summary instead of being listed.
    EXPECT_TRUE(searchWindow().summary().text().contains("образов не прочитано 1"));

    // Choosing a site opens "База изделий" in the grid and focuses its record.
    results.setCurrentCell(1, 0);
    searchWindow().goButton().click();
    QApplication::processEvents();
    EXPECT_EQ(grid().dataSet().table(), ProductBaseTable);
    ASSERT_GE(grid().currentRow(), 0);
    EXPECT_EQ(grid().dataSet().recordKey(grid().currentRow()), 2);
    EXPECT_EQ(form->statusPanelText(0), "2");

    // A record the filter hides is still found.
    grid().applyFilter({{"Улица", FilterCondition::Operator::Equal, "Речная"}});
    results.setCurrentCell(0, 0);
    searchWindow().goButton().click();
    EXPECT_EQ(grid().dataSet().recordKey(grid().currentRow()), 1);
    EXPECT_TRUE(errorTexts().empty());

    // A key nobody holds leaves an empty list.
    searchWindow().keyEdit().setText("777777");
    searchWindow().findButton().click();
    EXPECT_EQ(results.rowCount(), 0);
}

TEST_F(SiteCommandsTest, AKeyTouchedToTheReaderIsSearchedWhileTheWindowIsOpen) {
    // Before the window is opened a touch neither fills the key field nor searches.
    touch(id);
    EXPECT_EQ(searchWindow().keyEdit().text(), "");
    EXPECT_EQ(searchWindow().results().rowCount(), 0);

    command("FindKey")->trigger();
    // While the window is open each touch replaces the text and searches again, so the unknown id
    // is overwritten by the next touch, which finds two sites.
    touch(sim::makeRomId(0x01, 0x0000000BADBAD));
    touch(id);
    EXPECT_EQ(searchWindow().keyEdit().text(), idText(id));
    EXPECT_EQ(searchWindow().results().rowCount(), 2);

    // Closed again: touches are left alone.
    searchWindow().close();
    // After close, touches change neither the text nor the results.
    touch(sim::makeRomId(0x01, 0x0000000BADBAD));
    EXPECT_EQ(searchWindow().keyEdit().text(), idText(id));
    EXPECT_EQ(searchWindow().results().rowCount(), 2);
}

TEST_F(SiteCommandsTest, PrintSavesTheFocusedSitesCardAsPdf) {
    choose("Заметки");
    focus(0, "Текст");
    // Print needs a site record, so on "Заметки" it is disabled.
    EXPECT_FALSE(command("PrintSiteCard")->isEnabled());
    choose(ProductBaseTable);
    focus(1);
    ASSERT_TRUE(command("PrintSiteCard")->isEnabled());

    // Cancelled: nothing written.
    dialogs.answerText(std::nullopt);
    command("PrintSiteCard")->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, ScriptedDialogs::Asked::Kind::Printer);

    const QString pdf = folder.filePath("card.pdf");
    dialogs.answerText(pdf);
    command("PrintSiteCard")->trigger();
    ASSERT_TRUE(QFile::exists(pdf)) << errorTexts().size();
    QProcess reader;
    reader.start("pdftotext", {"-layout", pdf, "-"});
    // Waits up to 30 seconds for the text extractor; a nonzero exit prints its error output.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    for (const char* expected : {"Карточка объекта № 2", "Речная", "MK610", "HU310", "123456"})
        EXPECT_TRUE(text.contains(expected)) << expected;

    // A record whose image cannot be loaded: the loader's reason, and no print dialog.
    dialogs.clear();
    // The third site's 32704-byte image fails to load, so the loader's reason is the only error
    // shown.
    focus(2);
    command("PrintSiteCard")->trigger();
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Некорректная длина данных КФ = 32704"});
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

} // namespace
