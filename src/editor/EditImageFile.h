#pragma once
// Editing a loose configuration image file: the editor opens on the file's bytes against the
// workspace's site database, and when it closes the image goes back into the file.

#include <QString>

class QSettings;

namespace tkm {

class Dialogs;

// Shows every failure in an error box through `dialogs` and returns the process exit code:
// 0 when the editor ran (the file is rewritten only when the image changed), 1 otherwise.
// `settings`, when given, keeps the editor's size between runs.
int editImageFile(const QString& imagePath, const QString& udlPath, Dialogs& dialogs,
                  QSettings* settings = nullptr);

} // namespace tkm
