/*
 * Reads and stores the workstation's device settings through QSettings: the groups a settings
 * reset keeps, the key of each COM port, a key lookup for the drivers, the configured AT24C64
 * adapter and the DS1977 password. Reading the password first restricts the settings file when a
 * non-default password is in it, and restrictSettingsFile prepares the file before a secret is
 * written.
 */
#include "app/DeviceSettings.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace tkm {

QStringList deviceSettingGroups() {
    QStringList groups;
    // Port 0's key stands for every port: only the part before the first slash is kept, so the
    // list gets one group per setting.
    for (const QString& key : {serialPortSetting(0), EepromAdapterSetting, Ds1977PasswordSetting})
        groups << key.section(QLatin1Char('/'), 0, 0);
    return groups;
}

QString serialPortSetting(int portNumber) {
    return QString::fromStdString(serialPortSettingKey(portNumber));
}

SettingLookup settingsLookup(QSettings& settings) {
    // The lambda holds the QSettings by reference, so it must not outlive it; only an absent key
    // gives nullopt, while a key stored empty gives an empty string.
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
    // Every read of the password also restricts a file that holds a non-default one.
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

void restrictSettingsFile(QSettings& settings) {
    // sync writes pending values before the file's existence is checked; opening the file
    // write-only creates it empty, and when that fails it is left as it is.
    settings.sync();
    const QString path = settings.fileName();
#ifdef Q_OS_WIN
    // The native settings there are the registry: no file to restrict.
    if (settings.format() == QSettings::NativeFormat)
        return;
#endif
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace tkm
