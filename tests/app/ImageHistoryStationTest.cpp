// The image history in the running workstation: every action of the dispatcher leaves exactly
// one entry (or none when it fails), and the history window, opened from the grid's menu or
// the action dialog, shows the versions, what changed, and restores one.

#include "StationFixture.h"
#include "app/ImageHistoryWindow.h"
#include "data/ImageHistory.h"
#include "data/SiteEngine.h"
#include "data/SiteImages.h"
#include "image/Firmware.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>

using namespace tkm;
using namespace tkm::test;

namespace {

// Simulated ROM ids for the two iButtons; romText turns them into the text that names a panel and
// appears in entry descriptions.
const uint64_t Ds1996Id = sim::makeRomId(0x0C, 0x00000000C0FFEEull);
const uint64_t Ds1977Id = sim::makeRomId(0x37, 0x00000000123434ull);

QString romText(uint64_t id) {
    // Sixteen uppercase hex digits, zero padded, e.g. an id of 0x1C gives "000000000000001C".
    return QString::asprintf("%016llX", static_cast<unsigned long long>(id));
}

ByteImage edited(const ByteImage& image, const std::function<void(CallPanelEdit&)>& change) {
    // The image is decoded into editor contents, `change` edits the call panel part, and the
    // result is stored back over `image`; std::get throws if the contents hold another kind.
    EditorContents contents = loadImage(image, 0);
    change(std::get<CallPanelEdit>(contents.edit));
    return storeImage(image, contents);
}

class HistoryStationTest : public StationTest {
  protected:
    QList<ImageVersion> historyOf(int record) {
        // Entries are found by the record's image location, so every test reads the history the
        // dispatcher wrote for that record.
        return imageHistory(*module, siteImageLocation(record));
    }
    // Runs `command` and expects exactly one new entry for `record`, of `action`, keeping
    // `kept` (what the record held, or what went to the device).
    void expectOneEntry(int record, const std::function<void()>& command, const QString& action,
                        const QByteArray& kept) {
        const auto before = historyOf(record).size();
        command();
        // The streamed message is only built when the check fails, so front() is never read on an
        // empty list.
        EXPECT_TRUE(errorTexts().empty()) << errorTexts().front();
        const auto after = historyOf(record);
        // ASSERT leaves the helper on a wrong count, so back() below is never read from a list
        // that gained nothing.
        ASSERT_EQ(after.size(), before + 1) << action.toStdString();
        const ImageVersion& entry = after.back();
        EXPECT_EQ(describeChange(entry.change), action);
        // The stamp must name this machine and the current user, with a UTC time no later than
        // now.
        EXPECT_EQ(entry.stamp.workstation, QSysInfo::machineHostName());
        EXPECT_EQ(entry.stamp.user, ChangeStamp::now().user);
        EXPECT_LE(entry.stamp.time, QDateTime::currentDateTimeUtc());
        // The version keeps the image before the command, or for a write the image sent; a record
        // that was empty keeps an empty array.
        EXPECT_EQ(imageOfVersion(*module, entry.version), kept) << action.toStdString();
        // Clearing the dialogs makes the next call's errorTexts() check start empty.
        dialogs.clear();
    }
    // Runs `action` on the history window as soon as it is shown.
    void whenHistoryShown(std::function<void(ImageHistoryWindow&)> action) {
        // The window runs modally, so this 1 ms timer, bound to the form, fires inside its loop
        // and reschedules itself until the history window is the active modal widget; it keeps
        // polling while no such window appears.
        QTimer::singleShot(1, form.get(), [this, action] {
            if (auto* window = qobject_cast<ImageHistoryWindow*>(QApplication::activeModalWidget()))
                action(*window);
            else
                whenHistoryShown(action);
        });
    }
};

} // namespace

TEST_F(HistoryStationTest, FileEepromEditAndClearEachLeaveOneEntry) {
    // Record 1 holds a panel and record 2 nothing; the file holds 5000 pattern bytes unlike the
    // panel.
    const ByteImage panel = newCallPanelImage(1, "HA510");
    const QByteArray fromFile = qbytes(patternBytes(5000));
    startStation({qbytes(panel), {}});
    const QString path = folder.filePath("image.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fromFile);
    }

    focus(1);
    // Record 2 was empty, so its file read keeps an empty image and the description names the
    // file's path.
    expectOneEntry(2,
                   [&] {
                       dialogs.answerText(path);
                       runCommand(TransferActionDialog::Read, TransferActionDialog::File);
                   },
                   "Прочитать: Файл " + path, {});
    focus(0);
    expectOneEntry(
        1, [&] { runCommand(TransferActionDialog::Write, TransferActionDialog::AT24C64); },
        "Записать: AT24C64", qbytes(panel));
    focus(1);
    // AT24C64 now holds the panel written from record 1, so this read keeps the file's bytes and
    // leaves the panel in record 2.
    expectOneEntry(
        2, [&] { runCommand(TransferActionDialog::Read, TransferActionDialog::AT24C64); },
        "Прочитать: AT24C64", fromFile);
    EXPECT_EQ(stored(2).toByteArray(), qbytes(panel));
    // Clear keeps the panel it removes and leaves the field null.
    expectOneEntry(
        2, [&] { runCommand(TransferActionDialog::Clear); }, "Очистить", qbytes(panel));
    EXPECT_TRUE(stored(2).isNull());

    // The editor closed without a change leaves no entry; a saved change leaves one.
    DeviceEditor* editor = &station->editor();
    focus(0);
    // No to "Сохранить?" closes without a change, so record 1 still has only the entry from its
    // AT24C64 write.
    whenShown(editor, [this, editor] {
        dialogs.answer(ButtonNo); // "Сохранить?"
        editor->close();
    });
    runCommand(TransferActionDialog::Edit);
    EXPECT_EQ(historyOf(1).size(), 1);
    expectOneEntry(
        1,
        [&] {
            whenShown(editor, [this, editor] {
                // Toggling a checkbox and saving gives one "Редактировать" entry keeping the old
                // panel, and the stored image changes.
                editor->findChild<QCheckBox*>("PanelSoundEnabled")->toggle();
                dialogs.answer(ButtonYes);
                editor->close();
            });
            runCommand(TransferActionDialog::Edit);
        },
        "Редактировать", qbytes(panel));
    EXPECT_NE(stored(1).toByteArray(), qbytes(panel));
}

TEST_F(HistoryStationTest, IButtonTransfersNameTheIButton) {
    auto ds1996 = std::make_shared<sim::Ds1996Device>(Ds1996Id, patternBytes(8192, 4));
    // The DS1996 is on the line before start, and waitForPanel waits until its ROM text appears.
    line.attach(ds1996);
    const QByteArray panel = qbytes(newCallPanelImage(1, "HA510"));
    startStation({panel, {}});
    ASSERT_TRUE(waitForPanel(romText(Ds1996Id)));

    focus(1);
    // Record 2 was empty, so reading the DS1996 keeps nothing; writing record 1's panel to it
    // keeps that panel.
    expectOneEntry(2, [&] { runCommand(TransferActionDialog::Read, TransferActionDialog::DS1996); },
                   "Прочитать: DS1996 " + romText(Ds1996Id), {});
    focus(0);
    expectOneEntry(
        1, [&] { runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996); },
        "Записать: DS1996 " + romText(Ds1996Id), panel);

    line.detachAll();
    // Swapping the iButton: record 2 now holds the DS1996 contents, which the DS1977 read keeps as
    // its version.
    line.attach(std::make_shared<sim::Ds1977Device>(Ds1977Id));
    focus(1);
    expectOneEntry(
        2, [&] { runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977); },
        "Прочитать: DS1977 " + romText(Ds1977Id), qbytes(patternBytes(8192, 4)));
    const QByteArray ds1977Image = stored(2).toByteArray();
    // The DS1977 read leaves an image of DS1977ImageSize bytes, and writing it back keeps those
    // same bytes.
    ASSERT_EQ(ds1977Image.size(), qsizetype(DS1977ImageSize));
    expectOneEntry(
        2, [&] { runCommand(TransferActionDialog::Write, TransferActionDialog::DS1977); },
        "Записать: DS1977 " + romText(Ds1977Id), ds1977Image);
}

TEST_F(HistoryStationTest, AFailedTransferLeavesNeitherANewImageNorAnEntry) {
    // The simulated AT24C64 starts failing writes after 100, and openEeprom hands it to the
    // station in place of a device.
    SimulatedEeprom eeprom(eepromPath.toStdString());
    eeprom.failWritesAfter(100);
    openEeprom = [&eeprom] { return forwardTo(eeprom); };
    const QByteArray image = qbytes(patternBytes(8192, 7));
    startStation({image});
    focus(0);
    // Three failures: a DS1977 read with no iButton on the line, an AT24C64 write into the failing
    // EEPROM and a read of a file that does not exist; none leaves an entry.
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977); // no iButton
    runCommand(TransferActionDialog::Write, TransferActionDialog::AT24C64);
    dialogs.answerText(folder.filePath("missing.bin"));
    runCommand(TransferActionDialog::Read, TransferActionDialog::File);
    EXPECT_EQ(errorTexts().size(), 3u);

    // The database refuses the entry (its history table is not one it can write to): the
    // image read stays out of the record too.
    module->engine().execute("CREATE TABLE \"__История_КФ\" (\"№\" INTEGER)");
    const QString path = folder.filePath("other.bin");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, 'x'));
    }
    dialogs.answerText(path);
    runCommand(TransferActionDialog::Read, TransferActionDialog::File);
    ASSERT_EQ(errorTexts().size(), 4u);
    EXPECT_NE(errorTexts()[3].find("__История_КФ"), std::string::npos) << errorTexts()[3];

    EXPECT_EQ(stored(1).toByteArray(), image);
    EXPECT_EQ(module->engine().queryValue("SELECT count(*) FROM \"__История_КФ\"").toInt(), 0);
    // The table is dropped before historyOf, which then finds no entries for record 1.
    module->engine().execute("DROP TABLE \"__История_КФ\"");
    EXPECT_TRUE(historyOf(1).isEmpty());
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
}

TEST_F(HistoryStationTest, AFirmwareIdentifierChangeIsRecordedAsSuch) {
    const ByteImage panel = newCallPanelImage(3, "HU40_");
    startStation({qbytes(panel)});
    // The firmware needs a carrier on the line; the panel named by its ROM text shows it was
    // found.
    auto carrier = std::make_shared<sim::Ds1996Device>(Ds1996Id, ByteImage(8192, 0x55));
    line.attach(carrier);
    ASSERT_TRUE(waitForPanel(romText(Ds1996Id)));
    const QString firmware = folder.filePath("firmware.bin");
    {
        // A firmware file whose identifier HU41A differs from the panel's HU40_.
        const ByteImage bytes = makeFirmwareFile("HU40", "HU41A");
        QFile file(firmware);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    DeviceEditor* editor = &station->editor();
    focus(0);
    expectOneEntry(
        1,
        [&] {
            whenShown(editor, [this, editor, firmware] {
                // Inside the editor: tick cxCheckBox5, queue the firmware path, run the
                // replacement and answer Yes to saving on close.
                editor->findChild<QCheckBox*>("cxCheckBox5")->setChecked(true);
                dialogs.answerText(firmware);
                editor->findChild<QPushButton*>("cxButtonNewCode")->click();
                dialogs.answer(ButtonYes); // "Сохранить?"
                editor->close();
            });
            runCommand(TransferActionDialog::Edit);
            // The firmware write's own message.
            EXPECT_EQ(informationTexts(), std::vector<std::string>{"Готово: Данные записаны"});
            // Besides the write's own message, no dialog of the whole edit may carry an error
            // icon.
            for (auto& message : dialogs.messages())
                EXPECT_NE(message.icon, DialogIcon::Error) << message.text.toStdString();
            dialogs.clear();
        },
        "Смена идентификатора прошивки: HU41A", qbytes(panel));
}

TEST_F(HistoryStationTest, HistoryWindowShowsTheChangesAndRestoresAVersion) {
    // Three images in a row: base clears PF020 of flat index 11, flagged sets it and adds key row
    // 84, rekeyed removes that key and adds row 91; lists show them one-based, "строка 85" and
    // "Квартира 12".
    const ByteImage base =
        edited(newCallPanelImage(4, "HU333"), [](CallPanelEdit& e) { e.flats[11].PF020 = false; });
    const ByteImage flagged = edited(base, [](CallPanelEdit& e) {
        e.flats[11].PF020 = true;
        e.keys[84].key = "0A1B2C";
    });
    const ByteImage rekeyed = edited(flagged, [](CallPanelEdit& e) {
        e.keys[84].key = "";
        e.keys[91].key = "0D0E0F";
    });
    startStation({qbytes(base)});
    const ImageLocation site = siteImageLocation(1);
    // The record starts with base; each store keeps the image it replaces as a version, so
    // heldBase holds base, heldFlagged holds flagged and rekeyed is current.
    const qint64 heldBase = storeImageWithHistory(*module, site, qbytes(flagged),
                                                  {QStringLiteral("Редактировать"), {}, {}});
    const qint64 heldFlagged = storeImageWithHistory(*module, site, qbytes(rekeyed),
                                                     {QStringLiteral("Редактировать"), {}, {}});
    focus(0);

    bool shown = false;
    whenHistoryShown([&](ImageHistoryWindow& window) {
        shown = true;
        QTableWidget& versions = window.versionsView();
        // Oldest first; column 0 is the version number, 2 the workstation, 4 the action and 5 the
        // size.
        ASSERT_EQ(versions.rowCount(), 2);
        EXPECT_EQ(versions.item(0, 0)->text(), QString::number(heldBase));
        EXPECT_EQ(versions.item(0, 2)->text(), QSysInfo::machineHostName());
        EXPECT_EQ(versions.item(0, 4)->text(), "Редактировать");
        EXPECT_EQ(versions.item(0, 5)->text(), "8192 байт");

        // The newest version against the current image, chosen when the window opens.
        auto lines = [&] {
            QStringList texts;
            for (int i = 0; i < window.changesList().count(); ++i)
                texts << window.changesList().item(i)->text();
            return texts;
        };
        // On opening, the newest version (flagged) is compared with the current image (rekeyed):
        // key row 85 removed, 92 added.
        EXPECT_EQ(lines(), (QStringList{"Ключи, строка 85: удалён 0A1B2C",
                                        "Ключи, строка 92: добавлен 0D0E0F"}));
        QTableWidget& keys = window.keysView();
        // Removed, added and unchanged keys each get their own background, and a removed key keeps
        // its text, struck out.
        const QBrush plain = keys.item(0, 0)->background();
        const QBrush removed = keys.item(84, 0)->background();
        const QBrush added = keys.item(91, 0)->background();
        EXPECT_NE(removed, plain);
        EXPECT_NE(added, plain);
        EXPECT_NE(added, removed);
        EXPECT_EQ(keys.item(84, 0)->text(), "0A1B2C") << "a removed key stays readable";
        EXPECT_TRUE(keys.item(84, 0)->font().strikeOut());

        // The oldest version against the newest: the flat's flag is highlighted in its cell.
        window.selectVersion(0);
        // Choosing base against heldFlagged shows PF020 flipped and the key added; the flats table
        // highlights column 2 of row 11 and the tab counts one changed flat.
        window.compareWith().setCurrentIndex(window.compareWith().findData(heldFlagged));
        EXPECT_EQ(lines(), (QStringList{"Квартира 12: PF020 нет → да",
                                        "Ключи, строка 85: добавлен 0A1B2C"}));
        QTableWidget& flats = window.flatsView();
        EXPECT_EQ(flats.horizontalHeaderItem(2)->text(), "PF020");
        EXPECT_NE(flats.item(11, 2)->background(), flats.item(11, 1)->background());
        EXPECT_EQ(window.diffPages().tabText(1), "Квартиры (1)");

        // Restore asks first; No leaves everything as it was.
        dialogs.answer(ButtonNo);
        window.restoreButton().click();
        EXPECT_EQ(window.versionsView().rowCount(), 2);
        dialogs.answer(ButtonYes);
        window.restoreButton().click();
        ASSERT_EQ(window.versionsView().rowCount(), 3);
        EXPECT_EQ(window.versionsView().item(2, 4)->text(),
                  QStringLiteral("Восстановить: версия %1").arg(heldBase));
        window.findChild<QPushButton*>("CloseButton")->click();
    });
    // trigger() returns once the window closes; the record then holds base, and the first of the
    // recorded messages names the restored version.
    command("ImageHistory")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errorTexts().empty()) << errorTexts().front();
    EXPECT_EQ(stored(1).toByteArray(), qbytes(base));
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
    ASSERT_GE(dialogs.messages().size(), 2u);
    EXPECT_NE(dialogs.messages()[0].text.indexOf(QString::number(heldBase)), -1);

    // The action dialog's "История" opens the same window.
    shown = false;
    whenHistoryShown([&](ImageHistoryWindow& window) {
        // The window from the action dialog sees the same three versions.
        shown = window.versions().size() == 3;
        window.close();
    });
    runCommand(TransferActionDialog::History);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(station->actionDialog().mediumList().isEnabled());
}
