/*
 * Exercises the reader port and key polling of the station window against a simulated line that
 * keys are attached to, detached from or shorted. Each reader.poll() call is one polling tick,
 * after which the text of status panel 1 and, when the device editor is open, its key table are
 * checked. Opening a port is observed through a DriverResolver fallback, and the chosen selector
 * index is saved in settings, so a restart opens the same port again.
 */
#include "StationFixture.h"
#include "editor/EditorGrid.h"
#include "editor/WorkTable.h"
#include "image/ImageFactory.h"

#include <QTabWidget>

using namespace tkm;
using namespace tkm::test;

namespace {

// Formats a 64-bit id as 16 uppercase hex digits with leading zeros, the form the reader panel is
// expected to show: 0xABC gives "0000000000000ABC".
QString idText(uint64_t id) {
    return QString::asprintf("%016llX", static_cast<unsigned long long>(id));
}

} // namespace

TEST_F(StationTest, PortListOpensTheChosenPortAndSurvivesARestart) {
    std::vector<std::pair<int, int>> opened;
    DriverResolver recording;
    // The fallback records the number and type of every port asked for and always returns the
    // fixture's simulated bus, so the sequence of openings can be compared exactly.
    recording.addFallback([&](int16_t number, int16_t type) {
        opened.emplace_back(number, type);
        return bus;
    });
    resolver = recording;
    // A saved index of 0 is the "Выкл." entry, so no port is opened at start and opened must stay
    // empty.
    settings->setValue("Общие настройки/PortSelector/ItemIndex", 0);
    startStation({});
    QComboBox& ports = form->portSelector();
    // 33 entries: "Выкл." at index 0 and port names up to "COM15" at index 32.
    ASSERT_EQ(ports.count(), 33);
    EXPECT_EQ(ports.itemText(0), "Выкл.");
    EXPECT_EQ(ports.itemText(32), "COM15");
    EXPECT_TRUE(ports.isEnabled());
    EXPECT_FALSE(station->reader().isPolling());
    EXPECT_TRUE(opened.empty());

    ports.setCurrentIndex(4); // USB3
    // Index 4 opens number 3 with type 6, and ComZeroItem then opens number 0 with type 1; opened
    // must hold exactly these two pairs in this order.
    ports.setCurrentIndex(ComZeroItem);
    EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{{3, 6}, {0, 1}}));
    EXPECT_TRUE(station->reader().isPolling());
    EXPECT_NE(station->reader().currentNetwork(), nullptr);

    // The restart reopens the saved ComZeroItem port, so the last recorded opening is again (0,
    // 1).
    restartStation();
    EXPECT_EQ(form->portSelector().currentIndex(), ComZeroItem);
    EXPECT_EQ(opened.back(), (std::pair<int, int>{0, 1}));

    // Off: no session, no polling, an empty panel.
    form->portSelector().setCurrentIndex(0);
    EXPECT_EQ(station->reader().currentNetwork(), nullptr);
    EXPECT_FALSE(station->reader().isPolling());
    EXPECT_EQ(form->statusPanelText(1), "");
}

TEST_F(StationTest, PortHeldByAnotherProgram) {
    // The bus reports its port as taken, so every attempt to open it fails.
    bus->setPortBusy(true);
    startStation({});
    // At start the failure is silent and the list shows "Выкл.".
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(form->portSelector().currentIndex(), 0);
    EXPECT_FALSE(station->reader().isPolling());

    // The message names the port and what it is beside the driver's own text.
    form->portSelector().setCurrentIndex(5);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text,
              "Не удалось открыть порт USB4 (USB-адаптер 1-Wire №5 по порядку на шине): port not "
              "available, it is being used by another application");
    EXPECT_EQ(form->portSelector().currentIndex(), 0);
    EXPECT_EQ(station->reader().currentNetwork(), nullptr);
    EXPECT_FALSE(station->reader().isPolling());
}

TEST_F(StationTest, PollingShowsTheReaderInStatusPanelOne) {
    startStation({});
    const uint64_t key = sim::makeRomId(0x01, 0xABCDEF);
    auto touch = std::make_shared<sim::PlainKey>(key);
    auto second = std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x123457));
    // Flips one bit in the top byte of the id; the step named a bad CRC expects the panel to show
    // this altered id followed by " плохой".
    auto bad = std::make_shared<sim::PlainKey>(key ^ 0x0100000000000000ULL);
    ReaderPortControl& reader = station->reader();
    struct Step {
        const char* name;
        std::function<void()> change;
        QString text;
    };
    // The steps run in order and each builds on the line the one before left: the second key joins
    // the first, the bad key replaces both, and the short comes on top of the bad key.
    const Step steps[] = {
        {"nothing", [] {}, "нет ключа"},
        {"a key", [&] { line.attach(touch); }, idText(key)},
        {"two keys", [&] { line.attach(second); }, ""},
        {"a bad CRC",
         [&] {
             line.detachAll();
             line.attach(bad);
         },
         idText(key ^ 0x0100000000000000ULL) + " плохой"},
        {"a shorted line", [&] { line.setShorted(true); }, "замыкание в линии"},
    };
    for (const auto& step : steps) {
        step.change();
        reader.poll();
        const QString shown = form->statusPanelText(1);
        // An empty expected text marks the two-keys step, whose exact panel text is not fixed, so
        // only one of the two suffixes is required.
        if (step.text.isEmpty())
            EXPECT_TRUE(shown.endsWith(" плохой") || shown.endsWith(" !!!")) << shown.toStdString();
        else
            EXPECT_EQ(shown, step.text) << step.name;
        // Polling must go on after every step, including the shorted line.
        EXPECT_TRUE(station->reader().isPolling()) << step.name;
    }
}

TEST_F(StationTest, ATouchedKeyReachesTheOpenEditorOnceAndIsRefusedLater) {
    startStation({});
    DeviceEditor& editor = station->editor();
    // The image is set before load so that the editor builds its key table from this panel image.
    station->state().image = newCallPanelImage(1, "HA510");
    editor.load();
    editor.show();
    // A touched key is added only while the keys page is shown and a row is selected.
    editor.pages().setCurrentIndex(DeviceEditor::KeysPage);
    editor.keysGrid().selectRow(0);
    // Counts the key-table rows whose first column equals the given text; the test expects the id
    // ending 0xAB123456 to be stored as "123456".
    auto rowsWith = [&](const QString& key) {
        int count = 0;
        WorkTable& keys = editor.keysTable();
        for (int row = 0; row < keys.rowCount(); ++row)
            count += keys.value(row, 0).toString() == key;
        return count;
    };

    const uint64_t id = sim::makeRomId(0x01, 0x0000AB123456ULL);
    auto key = std::make_shared<sim::PlainKey>(id);
    ReaderPortControl& reader = station->reader();
    line.attach(key);
    reader.poll();
    // A key that stays on the reader across ticks gives one addition and one beep.
    reader.poll(); // still on the reader: not offered again
    EXPECT_EQ(form->statusPanelText(1), idText(id));
    EXPECT_EQ(rowsWith("123456"), 1);
    EXPECT_EQ(dialogs.beeps, 1);

    // Lifted and touched again: offered again, refused in the panel, and offered at every
    // tick while it stays there.
    line.detach(*key);
    reader.poll();
    EXPECT_EQ(form->statusPanelText(1), "нет ключа");
    line.attach(key);
    // After the key is lifted and touched again it is offered at every tick, and each offer is
    // refused as already written: still one row and no second beep.
    for (int tick = 0; tick < 2; ++tick) {
        reader.poll();
        EXPECT_EQ(form->statusPanelText(1), "Ключ уже записан");
    }
    EXPECT_EQ(rowsWith("123456"), 1);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(station->reader().isPolling());

    // With the editor closed the id is only shown.
    editor.hide();
    // With the editor hidden, a new key only shows its id in the panel and adds no row.
    line.detach(*key);
    line.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0x654321)));
    reader.poll();
    EXPECT_EQ(rowsWith("654321"), 0);
    EXPECT_EQ(form->statusPanelText(1), idText(sim::makeRomId(0x01, 0x654321)));
}

TEST_F(StationTest, TheEditorSaysWhatBecameOfATouchedKey) {
    startStation({});
    DeviceEditor& editor = station->editor();
    station->state().image = newCallPanelImage(1, "HA510");
    editor.load();
    editor.show();
    ReaderPortControl& reader = station->reader();
    // Each touch first clears the line and polls once, so calling it twice with the same id counts
    // as two separate touches, and the editor's status text is read after the second poll.
    const auto touch = [&](uint64_t id) {
        line.detachAll();
        reader.poll();
        line.attach(std::make_shared<sim::PlainKey>(id));
        reader.poll();
        return editor.keyStatusText().toStdString();
    };
    const uint64_t first = sim::makeRomId(0x01, 0x0000AB123456ULL);
    const uint64_t second = sim::makeRomId(0x01, 0x0000AB654321ULL);

    // Another page is shown: the key is not lost silently.
    EXPECT_EQ(touch(first), "Приложен ключ " + idText(first).toStdString() +
                                ": ключи добавляются на странице «Ключи»");
    editor.pages().setCurrentIndex(DeviceEditor::KeysPage);
    editor.keysGrid().selectRow(0);
    // The reply counts rows from 1, so the row selected at index 0 is reported as "строка 1".
    EXPECT_EQ(touch(first), "Ключ 123456 добавлен в строку 1");
    EXPECT_EQ(touch(first), "Ключ уже записан: 123456 (строка 1)");
    WorkTable& keys = editor.keysTable();
    // Filling the last row and selecting it leaves the second key nowhere to go, so it is refused
    // for lack of space.
    keys.setValue(keys.rowCount() - 1, 0, QStringLiteral("777777"));
    editor.keysGrid().selectRow(keys.rowCount() - 1);
    EXPECT_EQ(touch(second), "Нет свободного места для ключа 654321");
    // The main window's reader panel keeps saying it too.
    EXPECT_EQ(form->statusPanelText(1), "Нет свободного места");
}
