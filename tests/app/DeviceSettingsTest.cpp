// "Настройки устройств": the device files of the COM ports, the AT24C64 adapter, the DS1977
// password and the reader speed, set from the window; a port takes its new device file when
// it is chosen again, and a reset of the window's settings leaves the devices alone.

// The emulator names a member "slots": it comes before Qt makes that word a macro.
#include "drivers/EmulatedPort.h"

#include "StationFixture.h"
#include "app/DeviceSettings.h"
#include "app/DeviceSettingsDialog.h"
#include "links/drivers/HardwareDrivers.h"

#include <QLineEdit>

#include <filesystem>

using namespace tkm;
using namespace tkm::test;

namespace {

class DeviceSettingsTest : public StationTest {
  protected:
    // Runs "Настройки устройств", doing `fill` in the dialog while it is shown.
    void editSettings(const std::function<void(DeviceSettingsDialog&)>& fill) {
        DeviceSettingsDialog* dialog = &station->deviceSettings();
        whenShown(dialog, [dialog, fill] {
            fill(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        command("DeviceSettings")->trigger();
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(DeviceSettingsTest, TheDialogEditsTheDevicesAndNeverShowsThePassword) {
    settings->setValue("DS1977/Пароль", "0102030405060708");
    settings->setValue("Порты/COM3", "/dev/ttyS3");
    startStation({});
    QString shownPassword = QStringLiteral("not looked at");
    QString com3;
    bool masked = false;
    bool stayedOpen = false;
    editSettings([&](DeviceSettingsDialog& dialog) {
        shownPassword = dialog.passwordEdit().text();
        masked = dialog.passwordEdit().echoMode() == QLineEdit::Password;
        com3 = dialog.portDeviceEdit(3).text();
        dialog.portDeviceEdit(3).clear();
        dialog.portDeviceEdit(0).setText("/dev/pts/9");
        dialog.eepromAdapterEdit().setText("sim:/tmp/eeprom.bin");
        dialog.speedList().setCurrentIndex(dialog.speedList().findData("standard"));
        dialog.passwordEdit().setText("12345678ABCDEFXY");
        dialog.okButton().click();
        stayedOpen = dialog.isVisible();
        dialog.passwordEdit().setText("a1a2a3a4a5a6a7a8");
        dialog.okButton().click();
    });
    EXPECT_TRUE(shownPassword.isEmpty());
    EXPECT_TRUE(masked);
    EXPECT_EQ(com3, "/dev/ttyS3");
    // A password that is not 16 hexadecimal digits is refused without being repeated.
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(errorTexts().size(), 1u);
    EXPECT_EQ(errorTexts()[0].find("XY"), std::string::npos);

    EXPECT_FALSE(settings->contains("Порты/COM3"));
    EXPECT_EQ(settings->value("Порты/COM0").toString(), "/dev/pts/9");
    EXPECT_EQ(settings->value("AT24C64/Адаптер").toString(), "sim:/tmp/eeprom.bin");
    EXPECT_EQ(settings->value("Порты/Скорость").toString(), "standard");
    EXPECT_EQ(settings->value("DS1977/Пароль").toString(), "A1A2A3A4A5A6A7A8");
    EXPECT_EQ(std::filesystem::status(settings->fileName().toStdString()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // An empty password field keeps the password; the fields come back from the settings.
    QString com0;
    editSettings([&](DeviceSettingsDialog& dialog) {
        com0 = dialog.portDeviceEdit(0).text();
        shownPassword = dialog.passwordEdit().text();
        dialog.okButton().click();
    });
    EXPECT_EQ(com0, "/dev/pts/9");
    EXPECT_TRUE(shownPassword.isEmpty());
    EXPECT_EQ(settings->value("DS1977/Пароль").toString(), "A1A2A3A4A5A6A7A8");
}

TEST_F(DeviceSettingsTest, APortTakesItsNewDeviceFileWhenChosenAgain) {
    // The real serial driver, reading its device files from the settings as the window does.
    DriverResolver hardware;
    addHardwareDrivers(hardware, settingsLookup(*settings));
    resolver = hardware;
    const QString missing = folder.filePath("no-such-tty");
    settings->setValue("Порты/COM0", missing);
    settings->setValue("Общие настройки/PortSelector/ItemIndex", 0);
    startStation({});

    form->portSelector().setCurrentIndex(ComZeroItem);
    EXPECT_EQ(errorTexts(),
              std::vector<std::string>{("Не удалось открыть порт COM0 (устройство " + missing +
                                        "): Specified 1-Wire network nonexistent")
                                           .toStdString()});
    EXPECT_EQ(form->portSelector().currentIndex(), 0);

    sim::SimulatedLine emulated;
    emulated.attach(std::make_shared<sim::PlainKey>(sim::makeRomId(0x01, 0xC0FFEE)));
    EmulatedPort adapter(emulated);
    editSettings([&](DeviceSettingsDialog& dialog) {
        dialog.portDeviceEdit(0).setText(QString::fromStdString(adapter.path()));
        dialog.okButton().click();
    });
    form->portSelector().setCurrentIndex(ComZeroItem);
    EXPECT_EQ(form->portSelector().currentIndex(), ComZeroItem);
    EXPECT_EQ(errorTexts().size(), 1u);
    // A real serial session: the adapter is found over the pseudo-terminal first.
    EXPECT_TRUE(waitForPanel(QString::asprintf("%016llX", static_cast<unsigned long long>(
                                                              sim::makeRomId(0x01, 0xC0FFEE))),
                             10000));
    form->portSelector().setCurrentIndex(0);
}

TEST_F(DeviceSettingsTest, ResettingTheWindowKeepsTheDevices) {
    settings->setValue("Порты/COM2", "/dev/ttyS2");
    settings->setValue("AT24C64/Адаптер", "/dev/i2c-1");
    settings->setValue("Порты/Скорость", "standard");
    startStation({});
    command("OptionsReset")->trigger();
    restartStation();
    EXPECT_EQ(settings->value("Порты/COM2").toString(), "/dev/ttyS2");
    EXPECT_EQ(settings->value("AT24C64/Адаптер").toString(), "/dev/i2c-1");
    EXPECT_EQ(settings->value("Порты/Скорость").toString(), "standard");
    EXPECT_FALSE(settings->contains("Общие настройки/Timer/Interval"));
}
