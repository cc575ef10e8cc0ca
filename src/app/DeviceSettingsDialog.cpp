/*
 * Builds the device settings form: a grid of sixteen COM port fields, the reader speed list, the
 * AT24C64 adapter field and a masked DS1977 password field. editSettings fills every field from
 * the settings through load and runs the form modally; OK goes to storeSettings, which refuses a
 * malformed password, writes every field and only then accepts. The password is written only after
 * the settings file is restricted to its owner, and the file is checked again after the final
 * sync.
 */
#include "app/DeviceSettingsDialog.h"

#include "app/DeviceSettings.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"
#include "links/drivers/HardwareDrivers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace tkm {

namespace {

const QString SpeedSetting = QString::fromUtf8(ReaderSpeedSetting);

} // namespace

DeviceSettingsDialog::DeviceSettingsDialog(QSettings& settings, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs) {
    setObjectName(QStringLiteral("DeviceSettingsForm"));
    setWindowTitle(QStringLiteral("Настройки устройств"));

    auto* ports = new QGroupBox(QStringLiteral("Файлы устройств портов COM"), this);
    ports->setObjectName(QStringLiteral("PortDevicesGroup"));
    auto* portGrid = new QGridLayout(ports);
    // Two columns of eight keep the dialog within a small screen.
    constexpr int rows = SerialPorts / 2;
    for (int port = 0; port < SerialPorts; ++port) {
        auto* edit = new QLineEdit(ports);
        edit->setObjectName(QStringLiteral("ComDevice%1").arg(port));
        edit->setPlaceholderText(QStringLiteral("/dev/ttyUSB%1").arg(port));
        auto* label = new QLabel(QStringLiteral("COM%1").arg(port), ports);
        label->setBuddy(edit);
        const int column = port / rows * 2;
        portGrid->addWidget(label, port % rows, column);
        portGrid->addWidget(edit, port % rows, column + 1);
        portDevices_[size_t(port)] = edit;
    }

    auto* others = new QGroupBox(QStringLiteral("Считыватель, AT24C64 и DS1977"), this);
    auto* form = new QFormLayout(others);
    speed_ = new QComboBox(others);
    speed_->setObjectName(QStringLiteral("ReaderSpeedList"));
    speed_->addItem(QStringLiteral("Авто: overdrive, где возможно"), QStringLiteral("auto"));
    speed_->addItem(QStringLiteral("Только стандартная"), QStringLiteral("standard"));
    form->addRow(QStringLiteral("Скорость обмена"), speed_);
    eepromAdapter_ = new QLineEdit(others);
    eepromAdapter_->setObjectName(QStringLiteral("EepromAdapterEdit"));
    eepromAdapter_->setPlaceholderText(QStringLiteral("/dev/i2c-1 или sim:ФАЙЛ"));
    form->addRow(QStringLiteral("Адаптер AT24C64"), eepromAdapter_);
    password_ = new QLineEdit(others);
    password_->setObjectName(QStringLiteral("Ds1977PasswordEdit"));
    password_->setEchoMode(QLineEdit::Password);
    // Sixteen characters is the length of a valid password, so the field takes no more.
    password_->setMaxLength(16);
    password_->setPlaceholderText(QStringLiteral("не менять"));
    password_->setToolTip(QStringLiteral("16 шестнадцатеричных цифр; пустое поле оставляет "
                                         "пароль прежним"));
    form->addRow(QStringLiteral("Пароль DS1977"), password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    // accepted is not wired to accept: storeSettings closes the dialog itself, and only once the
    // password passes.
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { guarded(this, [this] { storeSettings(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ports);
    layout->addWidget(others);
    layout->addWidget(buttons);
}

void DeviceSettingsDialog::load() {
    for (int port = 0; port < SerialPorts; ++port)
        portDevices_[size_t(port)]->setText(settings_.value(serialPortSetting(port)).toString());
    eepromAdapter_->setText(settings_.value(EepromAdapterSetting).toString());
    const QString speed = settings_.value(SpeedSetting).toString().trimmed().toLower();
    // findData gives -1 for a missing or unknown value, and max turns that into index 0, the
    // automatic speed; a stored " Standard " becomes "standard", index 1.
    speed_->setCurrentIndex(std::max(0, speed_->findData(speed)));
    password_->clear();
}

bool DeviceSettingsDialog::editSettings() {
    load();
    // Accepted comes only from storeSettings calling accept; Cancel and closing the window reject.
    return exec() == QDialog::Accepted;
}

void DeviceSettingsDialog::storeSettings() {
    const QString password = password_->text().trimmed();
    // An empty field skips the check and leaves the stored password untouched.
    if (!password.isEmpty() && !parseAccessPassword(password.toStdString())) {
        // The refusal never repeats what was typed.
        dialogs_.error(this, windowTitle(),
                       QStringLiteral("Пароль DS1977 должен состоять из 16 шестнадцатеричных "
                                      "цифр"));
        password_->setFocus();
        return;
    }
    const auto store = [this](const QString& key, const QString& value) {
        // A blank value removes the key instead of storing an empty string, so the setting counts
        // as absent on the next load or session.
        if (value.trimmed().isEmpty())
            settings_.remove(key);
        else
            settings_.setValue(key, value.trimmed());
    };
    for (int port = 0; port < SerialPorts; ++port)
        store(serialPortSetting(port), portDevices_[size_t(port)]->text());
    store(EepromAdapterSetting, eepromAdapter_->text());
    // The speed is always stored, even when it is the automatic choice.
    settings_.setValue(SpeedSetting, speed_->currentData().toString());
    if (!password.isEmpty()) {
        // The file is the owner's alone before the secret is written into it.
        restrictSettingsFile(settings_);
        // Kept trimmed and in upper case: typed abcdef0123456789 is stored as ABCDEF0123456789.
        settings_.setValue(Ds1977PasswordSetting, password.toUpper());
    }
    password_->clear();
    settings_.sync();
    // Runs even when no password was typed, so a non-default password stored earlier also gets the
    // restricted file after the sync.
    protectSecretSettings(settings_);
    accept();
}

} // namespace tkm
