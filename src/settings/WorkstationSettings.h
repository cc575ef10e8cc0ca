#pragma once
// The workstation's settings, shared by the window and armctl: QSettings' native store for
// organisation "ZEMKO" and application "АРМ Сервиса", on Linux
// $XDG_CONFIG_HOME/ZEMKO/АРМ Сервиса.conf (~/.config when unset). Renaming either moves the
// file and loses every engineer's settings.

#include <QSettings>
#include <QString>

namespace tkm {

inline const QString SettingsOrganisation = QStringLiteral("ZEMKO");
inline const QString SettingsApplication = QStringLiteral("АРМ Сервиса");

// Returned as a prvalue: QSettings cannot be copied or moved, so the caller's object is
// constructed in place (`QSettings settings = workstationSettings();`).
inline QSettings workstationSettings() {
    return QSettings(SettingsOrganisation, SettingsApplication);
}

} // namespace tkm
