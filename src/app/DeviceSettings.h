#pragma once
// Device settings of the workstation, kept with its other settings:
//  - "Порты/COMn": the serial device file of reader port COMn (default /dev/ttyUSBn);
//  - "Порты/Скорость": "auto" (the default) lets the iButton transfers run at overdrive and
//    fall back to standard speed, "standard" keeps every reader at standard speed (read by the
//    reader drivers through settingsLookup);
//  - "AT24C64/Адаптер": the EEPROM adapter, "sim:FILE" or an I2C bus device such as /dev/i2c-1;
//  - "DS1977/Пароль": the DS1977 access password, 16 hexadecimal digits (default all zero).
// A password other than the default is a secret: the settings file holding it is kept
// readable by its owner only.

#include "eeprom/At24c64Adapter.h"
#include "links/Ds1977Transfer.h"
#include "links/drivers/Ds2480Driver.h"

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace tkm {

inline const QString EepromAdapterSetting = QStringLiteral("AT24C64/Адаптер");
inline const QString Ds1977PasswordSetting = QStringLiteral("DS1977/Пароль");
inline const QString DefaultDs1977Password = QStringLiteral("0000000000000000");

// The groups of the settings above ("Порты", "AT24C64", "DS1977"): the engineer's devices,
// which a reset of the window's settings keeps.
QStringList deviceSettingGroups();

// "Порты/COMn", the setting of a COM port's device file.
QString serialPortSetting(int portNumber);

// Reads settings by their "Group/Name" key, for the reader drivers.
SettingLookup settingsLookup(QSettings& settings);

// Opens the configured AT24C64 adapter; raises AppError when none is configured or it cannot
// be opened.
std::unique_ptr<At24c64Adapter> openConfiguredEeprom(QSettings& settings);

// The configured DS1977 password. Raises AppError (without the setting's value) when it is not
// 16 hexadecimal digits.
AccessPassword configuredDs1977Password(QSettings& settings);

// Restricts the settings file to its owner when it holds a password other than the default.
void protectSecretSettings(QSettings& settings);
// Makes the settings file (created empty when missing) readable and writable by its owner
// only, before a secret is written into it; rewriting the file keeps its mode.
void restrictSettingsFile(QSettings& settings);

} // namespace tkm
