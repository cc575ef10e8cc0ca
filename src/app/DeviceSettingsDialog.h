#pragma once
// DeviceSettingsDialog ("Настройки устройств"): the device file of each COM port, the AT24C64
// adapter, the DS1977 password and the reader speed, kept with the workstation's settings.
// The password is typed masked and never shown back: its field starts empty every time, and
// an empty field keeps the password in force. A changed port takes effect when the port is
// chosen again; the drivers read the settings each time a session opens.

#include <QDialog>

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSettings;

namespace tkm {

class Dialogs;

class DeviceSettingsDialog : public QDialog {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TDeviceSettingsForm")
  public:
    static constexpr int SerialPorts = 16;

    DeviceSettingsDialog(QSettings& settings, Dialogs& dialogs, QWidget* parent = nullptr);

    QLineEdit& portDeviceEdit(int portNumber) { return *portDevices_.at(size_t(portNumber)); }
    QLineEdit& eepromAdapterEdit() { return *eepromAdapter_; }
    QLineEdit& passwordEdit() { return *password_; }
    QComboBox& speedList() { return *speed_; }
    QPushButton& okButton() { return *ok_; }

    // Fills the fields from the settings and runs the dialog modally; true when the settings
    // were stored.
    bool editSettings();

  private slots:
    // OK: checks the password, stores everything and closes; a refused password keeps the
    // dialog open.
    void storeSettings();

  private:
    void load();

    QSettings& settings_;
    Dialogs& dialogs_;
    std::array<QLineEdit*, SerialPorts> portDevices_{};
    QLineEdit* eepromAdapter_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* speed_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace tkm
