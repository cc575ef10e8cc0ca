// Writes from the call-panel editor to a simulated DS1996: the firmware checks as the engineer
// meets them, the wait for a key and its cancellation, the clean-up after every ending, and
// the flag image.

#include "EditorFixture.h"

#include "core/Errors.h"
#include "editor/DeviceWriteHost.h"
#include "image/Firmware.h"
#include "image/Pages.h"
#include "image/TestImages.h"
#include "links/SimFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>

namespace tkm::test {

namespace {

// ROM id of the simulated DS1996 that every test in this file writes to; SetUp attaches it to the
// reader's line.
const uint64_t CarrierId = sim::makeRomId(0x0C, 0x0000004321ull);

// The window's side of a write, as a script: a reader panel text, a polling switch, a progress
// form, and what happens at each wait for a key.
class ScriptedHost : public DeviceWriteHost {
  public:
    // Handed out by currentNetwork; SetUp fills it with the network the simulated reader opens, so
    // the editor writes through that reader.
    std::shared_ptr<OneWireNetwork> network;
    // Answered by keyOnReader; SetUp sets it true, so a write starts at once, and a test that
    // clears it makes the write wait in processMessages(true).
    bool keyThere = false;
    // Polling starts on, so expectCleanState checks that a write which paused it also resumed it;
    // the two progress flags start off for the same reason.
    bool polling = true, progressVisible = false, progressRunning = false;
    // progressMaximum keeps the last value given to runProgress; waits counts
    // processMessages(true) calls and pumps counts processMessages(false) calls.
    int progressMaximum = 0, waits = 0, pumps = 0;
    // The names logged by the polling and progress overrides, in call order; message processing is
    // never logged, so an empty list means neither polling nor progress was touched.
    std::vector<std::string> calls;
    // Called at each wait for a key with its number (from 1).
    std::function<void(int)> onWait;

    std::shared_ptr<OneWireNetwork> currentNetwork() override { return network; }
    bool keyOnReader() const override { return keyThere; }
    // Each override logs its name first, then sets the flag it stands for, using the comma
    // operator to keep it on one line.
    void resumePolling() override { log("StartPolling"), polling = true; }
    void pausePolling() override { log("StopPolling"), polling = false; }
    void showProgress() override { log("ShowProgress"), progressVisible = true; }
    // Reads the same flag that showProgress and closeProgress set, so a test that clears
    // progressVisible inside onWait looks to the editor like the engineer closing the form.
    bool progressShown() const override { return progressVisible; }
    void runProgress(int maximum) override {
        log("RunProgress"), progressRunning = true, progressMaximum = maximum;
    }
    void closeProgress() override {
        log("CloseProgress"), progressVisible = false, progressRunning = false;
    }
    // A non-waiting call is only counted. A waiting call increments waits and passes the new
    // number to onWait, the one point where a test can act in the middle of a write; with no
    // onWait set, a wait changes nothing.
    void processMessages(bool waitForOne) override {
        if (!waitForOne) {
            ++pumps;
            return;
        }
        if (onWait)
            onWait(++waits);
    }

  private:
    void log(const char* call) { calls.push_back(call); }
};

class DeviceWriteTest : public EditorTest {
  protected:
    // Attaches the DS1996 to the simulated line, gives the host the reader's network, reports a
    // key on the reader and installs the host on the form, in that order.
    void SetUp() override {
        EditorTest::SetUp();
        reader.line.attach(carrier);
        host.network = reader.open();
        host.keyThere = true;
        form->setDeviceWriteHost(&host);
    }
    // Takes the host off the form before the base fixture tears down, so the form no longer points
    // at this fixture's host from then on.
    void TearDown() override {
        form->setDeviceWriteHost(nullptr);
        EditorTest::TearDown();
    }

    // Writes the bytes to new.bin in the fixture folder, truncating it, so each call replaces the
    // file of the previous one; a failed open is recorded, but the test goes on.
    QString firmwareFile(const ByteImage& bytes) {
        const QString path = folder.filePath(QStringLiteral("new.bin"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    // Picks `bytes` as the firmware file and presses the firmware button; the text of the
    // error box, empty when it ended well.
    std::string replaceFirmware(const ByteImage& bytes) {
        // Queues the path as the answer to the file dialog the firmware button opens.
        dialogs.answerText(firmwareFile(bytes));
        return pressed("cxButtonNewCode");
    }
    std::string writeFlags() { return pressed("cxButtonFlags"); }
    // Clears the reported errors first, so the returned text belongs to this press only; the last
    // error wins when several are reported.
    std::string pressed(const char* button) {
        reported.clear();
        trigger(button);
        return reported.empty() ? std::string() : reported.back();
    }
    // Every way out leaves the button enabled, the polling running and the progress closed.
    void expectCleanState() {
        EXPECT_TRUE(control<QPushButton>("cxButtonNewCode")->isEnabled());
        EXPECT_TRUE(host.polling);
        EXPECT_FALSE(host.progressVisible);
        EXPECT_FALSE(host.progressRunning);
    }
    // Builds the bytes the carrier should hold with the image library itself: read the file,
    // unscramble it, then combine it with the given panel image.
    ByteImage expectedCarrier(const ByteImage& file, const ByteImage& panel) {
        FirmwareFile firmware = readFirmwareFile(file);
        unscrambleFirmware(firmware);
        return buildFirmwareImage(firmware, panel);
    }

    SimReader reader;
    // Filled with 8192 bytes of 0x55, so a test can tell whether a write touched the carrier by
    // comparing against the same fill.
    std::shared_ptr<sim::Ds1996Device> carrier =
        std::make_shared<sim::Ds1996Device>(CarrierId, ByteImage(8192, 0x55));
    ScriptedHost host;
};

// Takes its own copy, so the source stays unchanged; for example, withByte(good, 5000, 0x10)
// returns good with bit 4 of byte 5000 flipped.
ByteImage withByte(ByteImage bytes, std::size_t offset, uint8_t xorMask) {
    bytes[offset] ^= xorMask;
    return bytes;
}

} // namespace

TEST_F(DeviceWriteTest, FirmwareRefusedBeforeAnythingIsShown) {
    const ByteImage good = makeFirmwareFile("HU41", "HU41A");
    // An all-zero file with only its first byte set, expected to pass as far as the device-type
    // check and fail there.
    ByteImage zeros(8192, 0);
    zeros[0] = 1;
    const struct {
        const char* name;
        const char* panelCode;
        ByteImage file;
        const char* message;
    } cases[] = {
        {"short", "HU410", ByteImage(good.begin(), good.end() - 1), "Ошибка чтения файла"},
        {"long", "HU410",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "Ошибка чтения файла"},
        {"format mark", "HU410", withByte(good, 0, 0x02), "Неизвестный формат файла"},
        {"flipped bit", "HU410", withByte(good, 5000, 0x10), "Неверна контрольная сумма"},
        {"blank identifier", "HU410", zeros, "Прошивка не подходит к этому типу устройств"},
        {"older line", "HU410", makeFirmwareFile("HU40", "HU40A"),
         "Прошивка не подходит к этому типу устройств"},
    };
    // Each case reloads the panel, so callPanelCopy and the carrier are compared against a fresh
    // state rather than one left by an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(callPanelImage(3, c.panelCode));
        const ByteImage copyBefore = state.callPanelCopy;
        host.calls.clear();
        EXPECT_EQ(replaceFirmware(c.file), c.message);
        // An empty call log shows the refusal came before any progress form was shown or polling
        // was paused.
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(state.callPanelCopy, copyBefore);
        EXPECT_EQ(carrier->memory(), ByteImage(8192, 0x55));
    }
}

TEST_F(DeviceWriteTest, FirmwareOfTheNewerLineIsWrittenForAnOlderPanel) {
    load(callPanelImage(3, "HU40_"));
    const ByteImage panelAsLoaded = state.callPanelCopy;
    // A number typed since the load does not reach the carrier.
    control<QLineEdit>("RegNumber")->setText(QStringLiteral("399999999"));
    const ByteImage file = makeFirmwareFile("HU41", "HU41A");

    EXPECT_EQ(replaceFirmware(file), "");

    // The expected copy is the panel as loaded with only its program identifier replaced by the
    // one derived from the new firmware.
    ByteImage expectedCopy = panelAsLoaded;
    FirmwareFile firmware = readFirmwareFile(file);
    unscrambleFirmware(firmware);
    setProgramIdentifier(expectedCopy, newProgramIdentifier(firmware));
    EXPECT_EQ(state.callPanelCopy, expectedCopy);
    // Guards against the identifier replacement being a no-op, which would let the previous check
    // pass trivially.
    EXPECT_NE(state.callPanelCopy, panelAsLoaded);
    EXPECT_EQ(carrier->memory(), expectedCarrier(file, panelAsLoaded));

    EXPECT_EQ(host.waits, 0); // the key was already on the reader
    EXPECT_EQ(host.progressMaximum, 270);
    // The progress form is shown and run before polling stops, and polling resumes before the form
    // closes.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ShowProgress", "RunProgress", "StopPolling",
                                                    "StartPolling", "CloseProgress"}));
    EXPECT_EQ(host.pumps, 256);
    expectCleanState();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Данные записаны"});
    EXPECT_EQ(messageCaptions(), std::vector<std::string>{"Готово"});
    // The first dialog asked for is the firmware file dialog: an open dialog, not a save dialog,
    // with a .bin filter and suffix.
    const auto asked = dialogs.asked.front().file;
    EXPECT_EQ(asked.filter, QStringLiteral("*.bin|*.bin"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("bin"));
    EXPECT_FALSE(asked.save);
}

TEST_F(DeviceWriteTest, AProgramCodeTheEditorDoesNotKnowIsWrittenOnlyWhenTheEngineerSaysSo) {
    const ByteImage unknown = makeFirmwareFile("HU41", "HU4FF");
    // No is tried first, then Yes, each on a freshly loaded panel; both answers return an empty
    // error text, because declining is not an error.
    for (const DialogButton answer : {ButtonNo, ButtonYes}) {
        SCOPED_TRACE(answer == ButtonYes ? "yes" : "no");
        load(callPanelImage(3, "HU410"));
        const ByteImage copyBefore = state.callPanelCopy;
        dialogs.clear();
        dialogs.answer(answer);
        EXPECT_EQ(replaceFirmware(unknown), "");
        const auto asked = dialogs.messages();
        ASSERT_FALSE(asked.empty());
        // The question names the unknown program code and warns that the panel will no longer open
        // in the editor.
        EXPECT_TRUE(asked[0].text.contains(QStringLiteral("HU4FF")));
        EXPECT_TRUE(asked[0].text.contains(QStringLiteral("больше не откроется в редакторе")));
        if (answer == ButtonNo) {
            EXPECT_EQ(state.callPanelCopy, copyBefore);
            EXPECT_EQ(carrier->memory(), ByteImage(8192, 0x55));
            EXPECT_TRUE(host.calls.empty());
        } else {
            EXPECT_EQ(carrier->memory(), expectedCarrier(unknown, copyBefore));
            EXPECT_NE(state.callPanelCopy, copyBefore);
        }
    }
    // With the configuration change off the site keeps its code: nothing to ask.
    load(callPanelImage(3, "HU410"));
    control<QCheckBox>("cxCheckBox5")->setChecked(false);
    dialogs.clear();
    EXPECT_EQ(replaceFirmware(unknown), "");
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Данные записаны"});
}

TEST_F(DeviceWriteTest, FirmwareWaitsForAKeyTouchedToTheReader) {
    load(callPanelImage(4, "HU333"));
    host.keyThere = false;
    auto* button = control<QPushButton>("cxButtonNewCode");
    // During each wait the button stays disabled and polling keeps running; the write ends its
    // wait once the button is enabled again, so enabling it at the third wait makes that wait the
    // last, even though keyThere stays false.
    host.onWait = [&](int wait) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(host.polling);
        // The polling sees a key on the third round and enables the button.
        if (wait == 3)
            button->setEnabled(true);
    };
    const ByteImage file = makeFirmwareFile("HU33", "HU333");
    EXPECT_EQ(replaceFirmware(file), "");
    EXPECT_EQ(host.waits, 3);
    EXPECT_EQ(carrier->memory(), expectedCarrier(file, state.callPanelCopy));
    EXPECT_EQ(carrier->memory()[5], 0x7F); // MK513
    expectCleanState();
}

TEST_F(DeviceWriteTest, ClosingTheProgressFormCancelsTheWait) {
    load(callPanelImage(3, "HU40_"));
    const ByteImage copyBefore = state.callPanelCopy;
    control<QCheckBox>("cxCheckBox5")->setChecked(false);
    host.keyThere = false;
    // Clearing progressVisible at the second wait is what progressShown then reports, so the write
    // sees the form closed and cancels.
    host.onWait = [&](int wait) {
        if (wait == 2)
            host.progressVisible = false;
    };
    EXPECT_EQ(replaceFirmware(makeFirmwareFile("HU40", "HU40B")), "Действие отменено");
    EXPECT_EQ(host.waits, 2);
    EXPECT_EQ(carrier->memory(), ByteImage(8192, 0x55));
    EXPECT_EQ(state.callPanelCopy, copyBefore); // configuration change was off
    // A cancel shows no message box; its text comes back only through the error box.
    EXPECT_TRUE(dialogs.messages().empty());
    expectCleanState();
}

TEST_F(DeviceWriteTest, FailedWriteCleansUpAndPassesTheErrorOn) {
    load(callPanelImage(3, "HU40_"));
    // The DS1996 is swapped for a plain key, so the write reaches a device it cannot write to and
    // fails.
    reader.line.detachAll();
    reader.line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x42)));
    // A program code the glyphs can show ("B" has none), so that nothing is asked first.
    EXPECT_NE(replaceFirmware(makeFirmwareFile("HU40", "HU40A")), "");
    // Only the error box speaks: no success message and no question.
    EXPECT_TRUE(dialogs.messages().empty());
    expectCleanState();
}

TEST_F(DeviceWriteTest, FlagImageOfAnEmptyFlatsTable) {
    load(callPanelImage(1, "HA510"));
    // Every flat row is deleted from the database, and the rooms table is reopened, so the form
    // writes flags for no flats at all.
    data.executeSql(QStringLiteral("DELETE FROM \"__Квартиры\""));
    form->roomsTable().open();
    EXPECT_EQ(writeFlags(), "");

    // payloadFromPages turns the copy of the carrier memory into its payload in place.
    ByteImage payload = carrier->memory();
    payloadFromPages(payload);
    ByteImage expected(geometry::PayloadSize, 0);
    std::copy_n(state.callPanelCopy.begin(), 8, expected.begin());
    expected[8] = 0x71;
    expected[9] = 0x7F;
    // The two 0xFF bytes close the entry list; with no flats they sit at 10 and 11, and the rest
    // of the payload stays zero.
    expected[10] = expected[11] = 0xFF;
    EXPECT_EQ(ByteImage(payload.begin(), payload.begin() + geometry::PayloadSize), expected);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Данные записаны"});
}

TEST_F(DeviceWriteTest, FlagEntriesCarryCallCodeAndPf020) {
    load(callPanelImage(1, "HA510"));
    control<QSpinBox>("FirstFlat")->setValue(1234);
    WorkTable& rooms = form->roomsTable();
    ASSERT_TRUE(rooms.setData(rooms.index(0, rooms.columnOf(QStringLiteral("PF020"))), Qt::Checked,
                              Qt::CheckStateRole));
    form->roomsGrid().selectRow(7);
    host.keyThere = false; // the flag write does not wait: the DS1996 is already there

    EXPECT_EQ(writeFlags(), "");
    ByteImage payload = carrier->memory();
    payloadFromPages(payload);
    // Entries are four bytes each, starting at byte 10. With first flat 1234, flat 1 gives call
    // code bytes 34 12 and flat 2 gives 35 12, low byte first; the last byte is 0x80 only for the
    // flat whose PF020 is checked.
    EXPECT_EQ(ByteImage(payload.begin() + 10, payload.begin() + 18),
              (ByteImage{0x34, 0x12, 0x80, 0x80, 0x35, 0x12, 0x80, 0x00}));
    // 200 flats of four bytes each after the first 10 bytes; the two closing 0xFF bytes follow the
    // last entry.
    const std::size_t end = 10 + 4 * 200;
    EXPECT_EQ(payload[end], 0xFF);
    EXPECT_EQ(payload[end + 1], 0xFF);
    // The selected row of the rooms grid survives the write.
    EXPECT_EQ(form->roomsGrid().currentRow(), 7);
    EXPECT_TRUE(control<QPushButton>("cxButtonFlags")->isEnabled());
    EXPECT_TRUE(host.calls.empty()); // neither polling nor progress touched
}

// Hidden as built, yet the other flag tests press it through trigger.
TEST_F(DeviceWriteTest, FlagButtonIsHiddenAsBuilt) {
    load(callPanelImage(1, "HA510"));
    EXPECT_TRUE(control<QPushButton>("cxButtonFlags")->isHidden());
}

} // namespace tkm::test
