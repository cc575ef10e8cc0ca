#pragma once
// Editing a loose configuration image file: the editor opens on the file's bytes against the
// workspace's site database, and when it closes the image goes back into the file.

#include <QString>

namespace tkm {

class Dialogs;

// Shows every failure in an error box through `dialogs` and returns the process exit code:
// 0 when the editor ran (the file is rewritten only when the image changed), 1 otherwise.
int editImageFile(const QString& imagePath, const QString& udlPath, Dialogs& dialogs);

} // namespace tkm
