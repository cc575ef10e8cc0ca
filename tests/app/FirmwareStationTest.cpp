// The editor's firmware replacement in the running workstation: the real polling, progress
// form and reader session, on a simulated bus.

#include "StationFixture.h"
#include "editor/WorkTable.h"
#include "image/Firmware.h"
#include "image/ImageFactory.h"
#include "image/TestImages.h"

#include <QFile>
#include <QTabWidget>

using namespace tkm;
using namespace tkm::test;

namespace {

const uint64_t CarrierId = sim::makeRomId(0x0C, 0x0000004321ull);

class FirmwareStationTest : public StationTest {
  protected:
    // Starts the window and opens a call panel in the editor, shown without a modal loop so
    // that the polling hands keys to it.
    void openEditor() {
        startStation({});
        station->state().image = newCallPanelImage(3, "HU40_");
        station->editor().load();
        station->editor().show();
        QApplication::processEvents();
    }
    // Scripts the firmware file the engineer picks.
    void pickFirmware(const ByteImage& bytes) {
        const QString path = folder.filePath("firmware.bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        dialogs.answerText(path);
    }
    QPushButton& firmwareButton() {
        return *station->editor().findChild<QPushButton*>("cxButtonNewCode");
    }
    void expectCleanState() {
        EXPECT_TRUE(firmwareButton().isEnabled());
        EXPECT_FALSE(station->progressDialog().isVisible());
        EXPECT_FALSE(station->progressDialog().timer().isActive());
        EXPECT_TRUE(station->reader().isPolling());
    }
};

} // namespace

TEST_F(FirmwareStationTest, WriteStartsWhenTheCarrierIsTouchedToTheReader) {
    openEditor();
    const ByteImage file = makeFirmwareFile("HU41", "HU41A");
    pickFirmware(file);
    FirmwareFile firmware = readFirmwareFile(file);
    unscrambleFirmware(firmware);
    const ByteImage expected = buildFirmwareImage(firmware, station->state().callPanelCopy);

    // On the keys page a touched key would be added, but not while the firmware waits.
    station->editor().pages().setCurrentIndex(DeviceEditor::KeysPage);
    auto carrier = std::make_shared<sim::Ds1996Device>(CarrierId, ByteImage(8192, 0x55));
    bool waited = false;
    QTimer::singleShot(30, form.get(), [&] {
        waited = station->progressDialog().isVisible() && !firmwareButton().isEnabled();
        line.attach(carrier);
    });
    firmwareButton().click();

    EXPECT_TRUE(waited);
    EXPECT_EQ(carrier->memory(), expected);
    EXPECT_EQ(informationTexts(), std::vector<std::string>{"Готово: Данные записаны"});
    EXPECT_TRUE(errorTexts().empty());
    expectCleanState();
    // The touch that ended the wait added no key.
    EXPECT_EQ(station->editor().keysTable().value(0, 0).toString(), "");
}

TEST_F(FirmwareStationTest, ClosingTheProgressFormCancelsTheWrite) {
    openEditor();
    // A program code the glyphs can show ("B" has none), so that nothing is asked first.
    pickFirmware(makeFirmwareFile("HU40", "HU40A"));
    QTimer::singleShot(30, form.get(), [&] { station->progressDialog().close(); });
    firmwareButton().click();

    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Действие отменено"});
    EXPECT_TRUE(informationTexts().empty());
    expectCleanState();
}
