#pragma once
// Qt's own texts (the standard buttons Yes/No/Cancel, the file and input dialogs) in Russian,
// from the translations Qt installs (Debian: qt6-translations-l10n), as the rest of the program.

class QCoreApplication;

namespace tkm {

// Installs Qt's Russian translation into `app`. False when it is not installed; Qt's texts
// then stay English.
bool loadQtTranslations(QCoreApplication& app);

} // namespace tkm
