/*
 * Runs the workstation's configuration transfers from start to finish against simulated media: a
 * file, an AT24C64 chip kept in a file, and DS1996 and DS1977 iButtons on a simulated bus. Each
 * test seeds "База изделий" with startStation, focuses a record, scripts the action dialog,
 * triggers "ConfigEditor" and then checks the stored blob, the message boxes, the progress form
 * and whether the reader is polling again. Mid-transfer events come from line.atByte callbacks,
 * which fire after a count of bus bytes, and from whenShown timers that act inside a modal loop.
 * Both are armed before runCommand, because the transfer runs within the command's trigger.
 */
#include "StationFixture.h"
#include "app/NewImageDialog.h"
#include "image/ImageFactory.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

using namespace tkm;
using namespace tkm::test;

namespace {

// validId keeps the low byte and the next 48 bits and builds the ROM id with sim::makeRomId. The
// top byte is dropped.
constexpr uint64_t DS1996Id = 0x2B000000C0FFEE0CULL; // CRC byte is fixed below
constexpr uint64_t DS1977Id = 0x5F00000000123437ULL;

uint64_t validId(uint64_t id) {
    return sim::makeRomId(uint8_t(id & 0xFF), (id >> 8) & 0xFFFFFFFFFFFFULL);
}

// Read and write for the owner only. modeOf masks the status down to permission bits, so file-type
// bits cannot spoil the comparison.
constexpr auto OwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::filesystem::perms modeOf(const QString& path) {
    return std::filesystem::status(path.toStdString()).permissions() & std::filesystem::perms::mask;
}

} // namespace

TEST_F(StationTest, NothingToDoWithoutARecordOrABlobField) {
    // A table with no blob field gives the command nothing to act on: no action dialog opens and
    // nothing is asked.
    prepare({"CREATE TABLE plain (\"№\" INTEGER PRIMARY KEY, name VARCHAR(50))",
             "INSERT INTO plain (name) VALUES ('x')"});
    startStation({});
    ASSERT_EQ(form->currentTable(), "plain");
    focus(0, "name");
    command("ConfigEditor")->trigger();
    EXPECT_FALSE(station->actionDialog().isVisible());
    EXPECT_TRUE(dialogs.asked.empty());

    WindowTest::choose(ProductBaseTable);
    // The product table is empty, so there is no current row, and the command again does nothing.
    EXPECT_EQ(grid().currentRow(), -1);
    command("ConfigEditor")->trigger();
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(StationTest, FileRoundTripAndACancelledFileDialog) {
    const ByteImage image = patternBytes(5000);
    startStation({qbytes(image), {}});
    const QString path = folder.filePath("image.bin");

    // The focused column is not a blob: the first blob field ("КФ") is used.
    focus(0, "№");
    // Scripts the path that the file dialog returns.
    dialogs.answerText(path);
    runCommand(TransferActionDialog::Write, TransferActionDialog::File);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), qbytes(image));
    EXPECT_EQ(station->actionDialog().filePath(), path);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].file.filter, "All files (*.*)|*.*");
    // Writing uses a save dialog whose filter lets any file be chosen.
    EXPECT_TRUE(dialogs.asked[0].file.save) << "writing may name a new file";

    focus(1);
    dialogs.answerText(path);
    runCommand(TransferActionDialog::Read, TransferActionDialog::File);
    EXPECT_EQ(stored(2).toByteArray(), qbytes(image));
    EXPECT_TRUE(dialogs.messages().empty()) << "file transfers show no message";
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
    // The image cell shows the blob's size in bytes, not its contents.
    EXPECT_EQ(data().data(data().index(1, field("КФ")), Qt::DisplayRole).toString(), "5000 байт");

    // Cancelling the file dialog ends the action silently; a missing file edits nothing.
    focus(0);
    // An empty answer stands for a cancelled file dialog. It ends the action with no error and no
    // change.
    dialogs.answerText(std::nullopt);
    runCommand(TransferActionDialog::Read, TransferActionDialog::File);
    // A missing file leaves record 1 unchanged and gives exactly one error, which names the file.
    dialogs.answerText(folder.filePath("missing.bin"));
    runCommand(TransferActionDialog::Read, TransferActionDialog::File);
    EXPECT_EQ(stored(1).toByteArray(), qbytes(image));
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_NE(errorTexts()[0].find("missing.bin"), std::string::npos);
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
}

TEST_F(StationTest, AFileIsReplacedWholeAndAKilledWritersLeftoverGoes) {
    const ByteImage image = patternBytes(8192, 3);
    startStation({qbytes(image)});
    const QString path = folder.filePath("site.bin");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // The leftover has the form "<path>.<number>.part". A write to the path must remove it.
    const QString leftover = path + QStringLiteral(".999999999.part");
    QFile stale(leftover);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    focus(0);
    dialogs.answerText(path);
    runCommand(TransferActionDialog::Write, TransferActionDialog::File);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), qbytes(image));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // written aside and renamed over the old file
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(errorTexts().empty());
}

TEST_F(StationTest, ClearMakesTheFieldNullWithoutAsking) {
    startStation({qbytes(patternBytes(100))});
    focus(0);
    // The medium is not asked for even when the last choice was a file.
    runCommand(TransferActionDialog::Clear, TransferActionDialog::File);
    // Clear stores NULL and opens no file dialog, even though a medium was scripted.
    EXPECT_TRUE(stored(1).isNull());
    EXPECT_TRUE(dialogs.asked.empty());
    // The medium list is disabled while Clear is the chosen action.
    EXPECT_FALSE(station->actionDialog().mediumList().isEnabled());
}

TEST_F(StationTest, EepromRoundTripSendsOnlyTheFirst8192Bytes) {
    // A 9000-byte image, which is longer than the chip, so only the first At24c64Size bytes go
    // out.
    ByteImage longer = patternBytes(9000, 5);
    startStation({qbytes(longer), {}});
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::AT24C64);
    EXPECT_EQ(informationTexts(), std::vector<std::string>{"Готово: Данные записаны"});
    // eepromSleep only adds up the requested pauses, so the test takes no real time. The total
    // must be 256 pauses of 50 ms, 12.8 s.
    EXPECT_EQ(eepromPauses, std::chrono::milliseconds(256 * 50));
    EXPECT_FALSE(station->progressDialog().isVisible());
    EXPECT_FALSE(station->progressDialog().timer().isActive());

    dialogs.clear();
    focus(1);
    runCommand(TransferActionDialog::Read, TransferActionDialog::AT24C64);
    // Reading returns the chip's contents, so the expectation is cut down to the chip size.
    longer.resize(At24c64Size);
    EXPECT_EQ(stored(2).toByteArray(), qbytes(longer));
    EXPECT_EQ(station->state().image, longer);
    EXPECT_EQ(informationTexts(), std::vector<std::string>{"Готово: Данные прочитаны"});
    EXPECT_EQ(station->progressDialog().progressBar().value(), 255);
    EXPECT_FALSE(station->progressDialog().isVisible());
}

TEST_F(StationTest, EepromFailuresLeaveTheRecord) {
    SimulatedEeprom eeprom(eepromPath.toStdString());
    // Writes after the first 100 bytes fail, so byte 99 holds the pattern and byte 100 keeps 0xFF.
    eeprom.failWritesAfter(100);
    openEeprom = [&eeprom] { return forwardTo(eeprom); };
    startStation({qbytes(patternBytes(8192)), qbytes(patternBytes(8191))});
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::AT24C64);
    focus(1);
    // The second record's 8191 bytes are one short of the chip size. Its write fails with "Stream
    // read error", and the record keeps its 8191 bytes.
    runCommand(TransferActionDialog::Write, TransferActionDialog::AT24C64);
    EXPECT_EQ(errorTexts(), (std::vector<std::string>{"Ошибка записи", "Stream read error"}));
    // The first error box has an exception caption.
    EXPECT_EQ(dialogs.messages()[0].caption, "[QAction] {Exception}");
    EXPECT_EQ(eeprom.memory()[99], patternBytes(8192)[99]);
    EXPECT_EQ(eeprom.memory()[100], 0xFF);
    EXPECT_FALSE(station->progressDialog().isVisible());
    EXPECT_FALSE(station->progressDialog().timer().isActive());
    EXPECT_EQ(stored(2).toByteArray().size(), 8191);
}

TEST_F(StationTest, DS1996WriteThenReadGivesTheSameImage) {
    auto device = std::make_shared<sim::Ds1996Device>(validId(DS1996Id));
    line.attach(device);
    ByteImage longer = patternBytes(8300, 9);
    startStation({qbytes(longer), {}});
    // The status panel shows the DS1996's id as 16 hex digits once polling has found it.
    ASSERT_TRUE(waitForPanel(
        QString::asprintf("%016llX", static_cast<unsigned long long>(validId(DS1996Id)))));

    // No poll may run while the transfer is under way.
    bool pollingDuringTransfer = true;
    // Two thousand bus bytes into the transfer, the callback records whether the reader is still
    // polling; it must not be.
    line.atByte(line.bytesSoFar() + 2000,
                [&] { pollingDuringTransfer = station->reader().isPolling(); });
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    // The device keeps only DS1996ImageSize bytes of the 8300 sent.
    longer.resize(DS1996ImageSize);
    EXPECT_EQ(device->memory(), longer);
    EXPECT_FALSE(pollingDuringTransfer);
    // The progress bar's maximum differs by direction: 270 for the write and 32 for the read.
    EXPECT_EQ(station->progressDialog().progressBar().maximum(), 270);

    focus(1);
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1996);
    EXPECT_EQ(stored(2).toByteArray(), qbytes(longer));
    EXPECT_EQ(informationTexts(),
              (std::vector<std::string>{"Готово: Данные записаны", "Готово: Данные прочитаны"}));
    EXPECT_EQ(station->progressDialog().progressBar().maximum(), 32);
    // Polling resumes after the transfer, and the progress form's timer stops.
    EXPECT_TRUE(station->reader().isPolling());
    EXPECT_FALSE(station->progressDialog().timer().isActive());
    EXPECT_FALSE(station->progressDialog().isVisible());
}

TEST_F(StationTest, ADS1996PulledDuringTheWriteIsToldWithItsPage) {
    auto device = std::make_shared<sim::Ds1996Device>(validId(DS1996Id));
    line.attach(device);
    startStation({qbytes(patternBytes(8192, 5))});
    ASSERT_TRUE(waitForPanel(
        QString::asprintf("%016llX", static_cast<unsigned long long>(validId(DS1996Id)))));
    // Pulling the device twenty thousand bytes in cuts the write off part-way.
    line.atByte(line.bytesSoFar() + 20000, [this] { line.detachAll(); });
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    const auto errors = errorTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Запись DS1996 прервана на странице ")) << errors[0];
    // The error names the page it stopped at out of 256 and says that the iButton holds a partial
    // image.
    EXPECT_TRUE(errors[0].ends_with("из 256: образ в таблетке теперь неполный, её нужно записать "
                                    "заново"))
        << errors[0];
    // No "Готово" message follows the failure.
    EXPECT_TRUE(informationTexts().empty());
}

TEST_F(StationTest, ChoosingAnotherPortDuringADS1996TransferKeepsItsSession) {
    auto device = std::make_shared<sim::Ds1996Device>(validId(DS1996Id));
    line.attach(device);
    const ByteImage image = patternBytes(8192, 21);
    startStation({qbytes(image)});
    ASSERT_TRUE(waitForPanel(
        QString::asprintf("%016llX", static_cast<unsigned long long>(validId(DS1996Id)))));
    // The engineer turns the port off while the transfer pumps messages.
    QTimer portOff;
    // Fires every millisecond until the transfer is under way, meaning the progress timer runs and
    // polling is paused. It then turns the port off once and stops.
    QObject::connect(&portOff, &QTimer::timeout, [&] {
        if (station->progressDialog().timer().isActive() && !station->reader().isPolling()) {
            form->portSelector().setCurrentIndex(0);
            portOff.stop();
        }
    });
    portOff.start(1);
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    EXPECT_FALSE(portOff.isActive());
    EXPECT_EQ(informationTexts(), std::vector<std::string>{"Готово: Данные записаны"});
    EXPECT_EQ(device->memory(), image);
    // The write still finishes on the session it opened, and that session is closed afterwards.
    EXPECT_EQ(station->reader().currentNetwork(), nullptr);
    EXPECT_FALSE(bus->sessionOpen());
}

TEST_F(StationTest, ClosingTheProgressFormCancelsTheWaitForADS1996) {
    startStation({qbytes(patternBytes(8192))});
    // With no device the panel shows "нет ключа", so the transfer has to wait for an iButton.
    ASSERT_TRUE(waitForPanel("нет ключа"));
    ProgressDialog* progress = &station->progressDialog();
    // Closing the progress form while it waits cancels the action, and polling resumes.
    whenShown(progress, [progress] { progress->close(); });
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Действие отменено"});
    EXPECT_TRUE(station->reader().isPolling());
    EXPECT_FALSE(progress->isVisible());

    // A key of another family ends the wait too; the transfer then refuses it.
    line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x4242)));
    dialogs.clear();
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1996);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Таблетка не DS1996"});
    EXPECT_EQ(stored(1).toByteArray(), qbytes(patternBytes(8192)));
    EXPECT_TRUE(station->reader().isPolling());

    // Closing the main window gives up the wait as well (the program then ends).
    line.detachAll();
    ASSERT_TRUE(waitForPanel("нет ключа"));
    QMainWindow* window = form.get();
    // While the form waits, closing the main window with a Yes to "Выйти?" ends the wait and
    // releases the network.
    whenShown(progress, [this, window] {
        dialogs.answer(ButtonYes); // "Выйти?"
        window->close();
    });
    dialogs.clear();
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(station->reader().currentNetwork(), nullptr);
}

TEST_F(StationTest, DS1977WriteThenReadAndItsErrors) {
    auto device = std::make_shared<sim::Ds1977Device>(validId(DS1977Id));
    const ByteImage image = patternBytes(DS1977ImageSize, 3);
    startStation({qbytes(image), {}, qbytes(patternBytes(8192))});

    // Without the iButton: the transfer's error, the record unchanged.
    focus(1);
    // With no iButton on the line the read fails and record 2 stays NULL.
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Нет таблетки"});
    EXPECT_TRUE(stored(2).isNull());

    line.attach(device);
    dialogs.clear();
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1977);
    focus(1);
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    EXPECT_EQ(stored(2).toByteArray(), qbytes(image));
    EXPECT_EQ(informationTexts(),
              (std::vector<std::string>{"Готово: Данные записаны", "Готово: Данные прочитаны"}));

    // An image of a DS1996's size is too short for a DS1977.
    dialogs.clear();
    focus(2);
    // An 8192-byte image is shorter than DS1977ImageSize, so the write fails with "Stream read
    // error".
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1977);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Stream read error"});
    // ... and a DS1977's image cannot be edited.
    dialogs.clear();
    focus(1);
    // Editing a DS1977-sized image gives one error and leaves the record as it was.
    runCommand(TransferActionDialog::Edit);
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_EQ(stored(2).toByteArray(), qbytes(image));

    // With the port off there is no session to read on.
    form->portSelector().setCurrentIndex(0);
    dialogs.clear();
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Assertion failure (DS1977Unit)"});
    EXPECT_EQ(stored(2).toByteArray(), qbytes(image));
}

TEST_F(StationTest, DS1977PasswordComesFromTheSettingsAndStaysSecret) {
    auto device = std::make_shared<sim::Ds1977Device>(validId(DS1977Id));
    // Both passwords of the device get the same eight bytes, which the setting gives as 16 hex
    // digits.
    const sim::Ds1977Device::Password password{1, 2, 3, 4, 5, 6, 7, 8};
    device->setPasswords(password, password);
    line.attach(device);
    settings->setValue("DS1977/Пароль", "0102030405060708");
    settings->sync();
    startStation({{}, {}});
    // A password other than the default keeps the settings file to its owner.
    EXPECT_EQ(modeOf(settings->fileName()), OwnerOnly);
    // Rewriting the settings keeps the file's mode.
    settings->setValue("Проверка/Запись", 1);
    settings->sync();
    EXPECT_EQ(modeOf(settings->fileName()), OwnerOnly);
    focus(0);
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_EQ(stored(1).toByteArray().size(), qsizetype(DS1977ImageSize));

    // An invalid hex digit makes the read fail, and the error must not quote the bad text.
    settings->setValue("DS1977/Пароль", "01020304050607XY");
    settings->sync();
    EXPECT_EQ(modeOf(settings->fileName()), OwnerOnly);
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_EQ(errorTexts()[0].find("XY"), std::string::npos);
}

TEST_F(StationTest, EditStoresWhatTheEditorLeft) {
    const ByteImage image = newCallPanelImage(1, "HA510");
    startStation({qbytes(image), {}});

    // Closed without saving: the record is posted with the bytes it held.
    DeviceEditor* editor = &station->editor();
    // The editor is closed with "No" to "Сохранить?", so the record is posted with the bytes it
    // already held, and the data set returns to Browse.
    whenShown(editor, [this, editor] {
        dialogs.answer(ButtonNo); // "Сохранить?"
        editor->close();
    });
    focus(0);
    runCommand(TransferActionDialog::Edit);
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(stored(1).toByteArray(), qbytes(image));
    EXPECT_EQ(data().state(), BrowseDataSet::State::Browse);
}

TEST_F(StationTest, DS1977TransfersNameAnotherDeviceOnTheReader) {
    auto ds1996 = std::make_shared<sim::Ds1996Device>(validId(DS1996Id));
    line.attach(ds1996);
    startStation({qbytes(patternBytes(DS1977ImageSize, 3)), {}});
    const ByteImage untouched = ds1996->memory();
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1977);
    focus(1);
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    // Both the write and the read are refused with this text, which names the DS1996 and its id.
    // The DS1996's memory stays unchanged and record 2 stays NULL.
    const std::string refusal =
        "На считывателе не DS1977, а DS1996 (" +
        QString::asprintf("%016llX", static_cast<unsigned long long>(validId(DS1996Id)))
            .toStdString() +
        "): приложите DS1977";
    EXPECT_EQ(errorTexts(), (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(ds1996->memory(), untouched);
    EXPECT_TRUE(stored(2).isNull());

    // Beside the DS1977 the other device garbles every answer.
    line.attach(std::make_shared<sim::Ds1977Device>(validId(DS1977Id)));
    dialogs.clear();
    runCommand(TransferActionDialog::Read, TransferActionDialog::DS1977);
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_EQ(errorTexts()[0].rfind("На считывателе несколько устройств", 0), 0u)
        << errorTexts()[0];
    EXPECT_TRUE(stored(2).isNull());
}

TEST_F(StationTest, TheProgressFormSaysWhatItWaitsForAndItsCancelGivesUp) {
    const ByteImage image = patternBytes(8192, 17);
    startStation({qbytes(image)});
    ASSERT_TRUE(waitForPanel("нет ключа"));
    ProgressDialog* progress = &station->progressDialog();
    QString waitingFor;
    bool cancellableWhileWaiting = false;
    // While the form waits for an iButton, it names the device to apply and its Cancel button is
    // enabled. Clicking Cancel ends with "Действие отменено".
    whenShown(progress, [&] {
        waitingFor = progress->text();
        cancellableWhileWaiting = progress->cancelButton().isEnabled();
        progress->cancelButton().click();
    });
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    EXPECT_EQ(waitingFor, "Приложите DS1996 к считывателю");
    EXPECT_TRUE(cancellableWhileWaiting);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Действие отменено"});
    EXPECT_TRUE(station->reader().isPolling());

    // While the pages go out the form names them, and nothing can be given up.
    auto device = std::make_shared<sim::Ds1996Device>(validId(DS1996Id));
    line.attach(device);
    ASSERT_TRUE(waitForPanel(
        QString::asprintf("%016llX", static_cast<unsigned long long>(validId(DS1996Id)))));
    QString midway;
    bool cancellableWhileWriting = true;
    // Six thousand bytes in, the form names the current page, and Cancel is disabled while pages
    // go out.
    line.atByte(line.bytesSoFar() + 6000, [&] {
        midway = progress->text();
        cancellableWhileWriting = progress->cancelButton().isEnabled();
    });
    dialogs.clear();
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    EXPECT_TRUE(midway.startsWith("Запись DS1996: страница ")) << midway.toStdString();
    EXPECT_TRUE(midway.endsWith(" из 256")) << midway.toStdString();
    EXPECT_FALSE(cancellableWhileWriting);
    // After the last page the form still shows "страница 256 из 256".
    EXPECT_EQ(progress->text(), "Запись DS1996: страница 256 из 256");
    EXPECT_EQ(device->memory(), image);
}

TEST_F(StationTest, ClosingTheWindowDuringAWriteWaitsForTheWriteToEnd) {
    auto device = std::make_shared<sim::Ds1996Device>(validId(DS1996Id));
    line.attach(device);
    const ByteImage image = patternBytes(8192, 23);
    startStation({qbytes(image)});
    ASSERT_TRUE(waitForPanel(
        QString::asprintf("%016llX", static_cast<unsigned long long>(validId(DS1996Id)))));
    // The engineer closes the window twice while the pages go out: first declining to leave,
    // then leaving once the write is done.
    QMainWindow* window = form.get();
    const auto closeWith = [this, window](DialogButton answer) {
        // The close is deferred through the event loop that the transfer keeps pumping, instead of
        // running inside the bus byte callback.
        QTimer::singleShot(0, window, [this, window, answer] {
            dialogs.answer(answer);
            window->close();
        });
    };
    // The first close is declined with No; the second, with Yes, must wait until the write ends.
    line.atByte(line.bytesSoFar() + 3000, [&] { closeWith(ButtonNo); });
    line.atByte(line.bytesSoFar() + 9000, [&] { closeWith(ButtonYes); });
    bool writtenWhenClosed = false;
    // The window's closing signal records whether the whole image had already been written when
    // the close went through.
    QObject::connect(form.get(), &MainWindow::closing,
                     [&] { writtenWhenClosed = device->memory() == image; });
    focus(0);
    runCommand(TransferActionDialog::Write, TransferActionDialog::DS1996);
    // Lets the deferred close finish.
    QApplication::processEvents();
    EXPECT_EQ(device->memory(), image);
    EXPECT_TRUE(writtenWhenClosed);
    EXPECT_FALSE(form->isVisible());
    std::vector<std::string> questions;
    for (const auto& message : dialogs.messages())
        questions.push_back(message.text.toStdString());
    const std::string question = "Идёт обмен данными с устройством; прерванная запись оставит в "
                                 "нём неполный образ. Выйти, когда обмен закончится?";
    // The "leave when done?" question is asked once for each close, and then the success message
    // follows.
    EXPECT_EQ(questions, (std::vector<std::string>{question, question, "Данные записаны"}));
}

TEST_F(StationTest, EnterOrF2OnTheConfigurationCellOpensTheActionDialog) {
    startStation({qbytes(patternBytes(100))});
    focus(0);
    GridView& view = grid().tableView();
    TransferActionDialog* select = &station->actionDialog();
    int asked = 0;
    // Return, F2 and keypad Enter each open the action dialog on the image cell. Cancelling it
    // leaves the record unchanged.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_F2, Qt::Key_Enter}) {
        whenShown(select, [select, &asked] {
            ++asked;
            select->cancelButton().click();
        });
        QTest::keyClick(&view, key);
        QApplication::processEvents();
    }
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(stored(1).toByteArray(), qbytes(patternBytes(100)));
}

TEST_F(StationTest, ARecordWithoutConfigurationIsOfferedAFreshOne) {
    startStation({{}});
    NewImageDialog* offer = &station->newImageDialog();
    // Rejecting the new-image offer for an empty record ends the action with no error, and the
    // field stays NULL.
    whenShown(offer, [offer] { offer->reject(); });
    focus(0);
    runCommand(TransferActionDialog::Edit);
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_TRUE(stored(1).isNull());

    // A call panel MK610: the model's usual firmware is offered; the editor opens on the fresh
    // image, and the record keeps it.
    QString programCode;
    whenShown(offer, [offer, &programCode] {
        offer->deviceList().setCurrentIndex(offer->deviceList().findText("Панель вызова MK610"));
        // Reads the program code that the dialog fills in for the chosen device before accepting
        // it.
        programCode = offer->programCodeEdit().text();
        offer->okButton().click();
    });
    DeviceEditor* editor = &station->editor();
    ImageFormat edited = ImageFormat::Unknown;
    // The editor must open on a call-panel image. Closing it without saving stores the fresh image
    // in the record.
    whenShown(editor, [this, editor, &edited] {
        edited = editor->loadedFormat();
        dialogs.answer(ButtonNo); // "Сохранить?"
        editor->close();
    });
    runCommand(TransferActionDialog::Edit);
    EXPECT_TRUE(errorTexts().empty());
    EXPECT_EQ(programCode, "HU310");
    EXPECT_EQ(edited, ImageFormat::CallPanel);
    EXPECT_EQ(stored(1).toByteArray(), qbytes(newCallPanelImage(2, "HU310")));
}
