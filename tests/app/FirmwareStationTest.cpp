// The editor's firmware replacement in the running workstation: the real polling, progress
// form and reader session, on a simulated bus.

#include "Firmware.h"
#include "ImageFactory.h"
#include "StationFixture.h"
#include "TestImages.h"
#include "WorkTable.h"

#include <QFile>
#include <QTabWidget>

using namespace tkm;
using namespace tkm::test;

namespace {

const uint64_t CarrierId = sim::MakeRomId(0x0C, 0x0000004321ull);

class FirmwareStationTest : public StationTest {
  protected:
    // Starts the window and opens a call panel in the editor, shown without a modal loop so
    // that the polling hands keys to it.
    void openEditor() {
        startStation({});
        station->State().image = NewCallPanelImage(3, "HU40_");
        station->DeviceInfoForm().Load();
        station->DeviceInfoForm().show();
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
        return *station->DeviceInfoForm().findChild<QPushButton*>("cxButtonNewCode");
    }
    void expectCleanState() {
        EXPECT_TRUE(firmwareButton().isEnabled());
        EXPECT_FALSE(station->Form1().isVisible());
        EXPECT_FALSE(station->Form1().Timer1().isActive());
        EXPECT_TRUE(form->Timer().isActive());
    }
};

} // namespace

TEST_F(FirmwareStationTest, WriteStartsWhenTheCarrierIsTouchedToTheReader) {
    openEditor();
    const ByteImage file = makeFirmwareFile("HU41", "HU41A");
    pickFirmware(file);
    FirmwareFile firmware = ReadFirmwareFile(file);
    UnscrambleFirmware(firmware);
    const ByteImage expected = BuildFirmwareImage(firmware, station->State().callPanelCopy);

    // On the keys page a touched key would be added, but not while the firmware waits.
    station->DeviceInfoForm().PageControl().setCurrentIndex(TDeviceInfoForm::KeysPage);
    auto carrier = std::make_shared<sim::DS1996Device>(CarrierId, ByteImage(8192, 0x55));
    bool waited = false;
    QTimer::singleShot(30, form.get(), [&] {
        waited = station->Form1().isVisible() && !firmwareButton().isEnabled();
        line.attach(carrier);
    });
    firmwareButton().click();

    EXPECT_TRUE(waited);
    EXPECT_EQ(carrier->memory(), expected);
    EXPECT_EQ(informationTexts(), std::vector<std::string>{"Готово: Данные записаны"});
    EXPECT_TRUE(errorTexts().empty());
    expectCleanState();
    // The touch that ended the wait added no key.
    EXPECT_EQ(station->DeviceInfoForm().TableKeys().value(0, 0).toString(), "");
}

TEST_F(FirmwareStationTest, ClosingTheProgressFormCancelsTheWrite) {
    openEditor();
    pickFirmware(makeFirmwareFile("HU40", "HU40B"));
    QTimer::singleShot(30, form.get(), [&] { station->Form1().close(); });
    firmwareButton().click();

    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Действие отменено"});
    EXPECT_TRUE(informationTexts().empty());
    expectCleanState();
}
