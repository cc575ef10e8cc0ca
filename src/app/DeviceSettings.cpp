#include "app/DeviceSettings.h"

#include "core/Errors.h"

#include <QFile>
#include <QSettings>

namespace tkm {

SettingLookup settingsLookup(QSettings& settings) {
    return [&settings](const std::string& key) -> std::optional<std::string> {
        const QVariant value = settings.value(QString::fromStdString(key));
        if (!value.isValid())
            return std::nullopt;
        return value.toString().toStdString();
    };
}

std::unique_ptr<At24c64Adapter> openConfiguredEeprom(QSettings& settings) {
    const QString adapter = settings.value(EepromAdapterSetting).toString().trimmed();
    if (adapter.isEmpty())
        throw AppError("Не задан адаптер AT24C64 (настройка " + EepromAdapterSetting.toStdString() +
                       ")");
    return openAt24c64(adapter.toStdString());
}

AccessPassword configuredDs1977Password(QSettings& settings) {
    protectSecretSettings(settings);
    const QString text =
        settings.value(Ds1977PasswordSetting, DefaultDs1977Password).toString().trimmed();
    const auto password = parseAccessPassword(text.toStdString());
    if (!password)
        throw AppError("Пароль DS1977 в настройках (" + Ds1977PasswordSetting.toStdString() +
                       ") должен состоять из 16 шестнадцатеричных цифр");
    return *password;
}

void protectSecretSettings(QSettings& settings) {
    const QVariant value = settings.value(Ds1977PasswordSetting);
    if (!value.isValid() || value.toString().trimmed() == DefaultDs1977Password)
        return;
    // Settings kept elsewhere than in a file (a registry) have no file to restrict.
    const QString path = settings.fileName();
    if (QFile::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace tkm
