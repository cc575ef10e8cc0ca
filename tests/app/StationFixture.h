#pragma once
// The main window with everything that hangs on it (editor, action dialog, progress form,
// reader port, dispatcher), on a workspace made by the product's own schema code. The reader
// is a simulated bus, the EEPROM a simulated one in a file, the dialogs scripted.

#include "WindowFixture.h"
#include "app/ConfigurationTransfer.h"
#include "app/GridView.h"
#include "app/ProgressDialog.h"
#include "app/ReaderPortControl.h"
#include "app/TransferActionDialog.h"
#include "app/Workstation.h"
#include "editor/DeviceEditor.h"
#include "eeprom/SimulatedEeprom.h"
#include "links/Ds1996Transfer.h"
#include "links/sim/Ds1977Device.h"
#include "links/sim/Ds1996Device.h"
#include "links/sim/PlainKey.h"
#include "links/sim/SimulatedBus.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

namespace tkm::test {

constexpr int ComZeroItem = 17;

inline ByteImage patternBytes(std::size_t size, uint8_t salt = 0) {
    ByteImage bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 13 + (i >> 7) + salt) & 0xFF);
    return bytes;
}

// An AT24C64 adapter that reads and writes the simulated chip, which the test keeps.
inline std::unique_ptr<At24c64Adapter> forwardTo(SimulatedEeprom& eeprom) {
    struct Forward : At24c64Adapter {
        SimulatedEeprom& to;
        explicit Forward(SimulatedEeprom& e) : to(e) {}
        int readByte(uint16_t a, uint8_t* b) override { return to.readByte(a, b); }
        int writeByte(uint16_t a, uint8_t d) override { return to.writeByte(a, d); }
    };
    return std::make_unique<Forward>(eeprom);
}

inline QByteArray qbytes(const ByteImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

class StationTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Fast polling keeps the waits for an iButton short.
        settings->setValue("Общие настройки/Timer/Interval", 5);
        settings->setValue("Общие настройки/PortSelector/ItemIndex", ComZeroItem);
        eepromPath = folder.filePath("eeprom.bin");
        settings->setValue("AT24C64/Адаптер", "sim:" + eepromPath);
    }
    void TearDown() override {
        station.reset();
        WindowTest::TearDown();
    }

    // Starts the window with `records` images in "База изделий" (an empty one is a null field).
    void startStation(const std::vector<QByteArray>& records) {
        for (const auto& image : records)
            prepare({"INSERT INTO \"База изделий\" (\"КФ\") VALUES (?)"},
                    {image.isEmpty() ? QVariant() : QVariant(image)});
        module = std::make_unique<SiteConnection>();
        module->setWorkstationFolder(folder.filePath("workstation"));
        form = std::make_unique<MainWindow>(*module, *settings, dialogs, files.udlPath);
        form->setTerminate([this] { ++terminations; });
        WorkstationOptions options;
        options.resolver = resolver ? *resolver : singleDriverResolver(bus);
        options.openEeprom = openEeprom;
        options.ds1977Sleep = [b = bus](std::chrono::microseconds d) { b->sleep(d); };
        options.eepromSleep = [this](std::chrono::milliseconds pause) { eepromPauses += pause; };
        station =
            std::make_unique<Workstation>(*form, *module, *settings, dialogs, std::move(options));
        form->show();
        QApplication::processEvents();
    }

    // Closes the window (answering "Выйти?" with Yes) and starts it again.
    void restartStation() {
        dialogs.answer(ButtonYes);
        ASSERT_TRUE(form->close());
        station.reset();
        form.reset();
        module.reset();
        dialogs.clear();
        startStation({});
    }

    // Puts the focus on a record (by position) and a column (by field name).
    void focus(int row, const char* fieldName = "КФ") {
        grid().focusRow(row);
        const int column = field(fieldName);
        auto& view = grid().tableView();
        view.setCurrentIndex(view.model()->index(row, column));
    }

    // Runs `action` as soon as `widget` is shown (inside its modal loop).
    static void whenShown(QWidget* widget, std::function<void()> action) {
        QTimer::singleShot(1, widget, [widget, action] {
            if (widget->isVisible())
                action();
            else
                whenShown(widget, action);
        });
    }

    // Answers the action dialog with `action` and `medium`.
    void answerSelect(TransferActionDialog::Action action,
                      TransferActionDialog::Medium medium = TransferActionDialog::File) {
        TransferActionDialog* select = &station->actionDialog();
        whenShown(select, [select, action, medium] {
            select->actionList().setCurrentIndex(action);
            select->mediumList().setCurrentIndex(medium);
            select->okButton().click();
        });
    }

    // "Редактор КФ" as the engineer runs it: errors end in the error box.
    void runCommand(TransferActionDialog::Action action,
                    TransferActionDialog::Medium medium = TransferActionDialog::File) {
        answerSelect(action, medium);
        command("ConfigEditor")->trigger();
        QApplication::processEvents();
    }

    QVariant stored(int recordNo) {
        QSqlQuery query(module->database());
        query.prepare("SELECT \"КФ\" FROM \"База изделий\" WHERE \"№\" = ?");
        query.addBindValue(recordNo);
        if (!query.exec() || !query.next())
            return QStringLiteral("no record");
        return query.value(0);
    }

    std::vector<std::string> informationTexts() const {
        std::vector<std::string> texts;
        for (const auto& message : dialogs.messages())
            if (message.icon == DialogIcon::Information)
                texts.push_back(message.caption.toStdString() + ": " + message.text.toStdString());
        return texts;
    }

    // Lets the polling run until status panel 1 shows `text` (or `limitMs` pass).
    bool waitForPanel(const QString& text, int limitMs = 1000) {
        QElapsedTimer clock;
        clock.start();
        while (form->statusPanelText(1) != text && clock.elapsed() < limitMs)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return form->statusPanelText(1) == text;
    }

    std::shared_ptr<sim::SimulatedBus> bus = std::make_shared<sim::SimulatedBus>();
    sim::SimulatedLine& line = bus->line();
    std::optional<DriverResolver> resolver; // empty: the simulated bus on every port
    std::function<std::unique_ptr<At24c64Adapter>()> openEeprom; // empty: from the settings
    QString eepromPath;
    std::chrono::milliseconds eepromPauses{0};
    std::unique_ptr<Workstation> station;
};

} // namespace tkm::test
