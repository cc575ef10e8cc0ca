#pragma once
// Which workspace (the ZemkoARM.udl that names the site database) the window opens.
//
// The working folder's ZemkoARM.udl comes first, so a workstation started inside a workspace
// keeps using it. Otherwise the one chosen at an earlier start (the setting
// "База данных/ZemkoARM.udl"), then the workspace in the user's data folder. When there is none,
// the engineer is asked to create a new site database in the user's data folder or to choose an
// existing ZemkoARM.udl; the answer is remembered in the setting.

#include <QString>

#include <optional>

class QSettings;

namespace tkm {

class Dialogs;

inline const QString WorkspaceSetting = QStringLiteral("База данных/ZemkoARM.udl");

// The folder a new workspace goes to: the application's folder under the user's data folder.
QString defaultWorkspaceFolder();

// The data-link file to open, or nothing when the engineer cancelled (the program then ends
// without a word). Errors on the way (a folder that cannot be made, a file that is no data-link
// file) are shown through `dialogs` and the question is asked again.
std::optional<QString> locateWorkspace(QSettings& settings, Dialogs& dialogs,
                                       const QString& workingFolder);

} // namespace tkm
