#include "editor/EditImageFile.h"

#include "core/AtomicFile.h"
#include "core/Errors.h"
#include "data/SiteConnection.h"
#include "dialogs/AppException.h"
#include "dialogs/Dialogs.h"
#include "editor/DeviceEditor.h"

#include <QFile>
#include <QScopeGuard>

namespace tkm {

namespace {

ByteImage readImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Не удалось открыть файл \"%1\": %2")
                           .arg(path, file.errorString())
                           .toStdString());
    const QByteArray bytes = file.readAll();
    return ByteImage(bytes.begin(), bytes.end());
}

void writeImage(const QString& path, const ByteImage& image) {
    // Written aside and renamed over the file, so a failed or killed write never leaves half
    // an image.
    try {
        writeFileAtomically(QFile::encodeName(path).toStdString(), image);
    } catch (const FileWriteError& error) {
        throw AppError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                           .arg(path, QString::fromLocal8Bit(error.reason()))
                           .toStdString());
    }
}

} // namespace

int editImageFile(const QString& imagePath, const QString& udlPath, Dialogs& dialogs,
                  QSettings* settings) {
    // Handlers report their errors in an error box while the editor runs on its own.
    const bool hadHandler = hasAppExceptionHandler();
    if (!hadHandler)
        setAppExceptionHandler([&dialogs](QObject* sender, const std::exception& error) {
            dialogs.beep();
            dialogs.error(nullptr, errorBoxCaption(sender, error), QString::fromUtf8(error.what()));
        });
    const auto uninstall = qScopeGuard([hadHandler] {
        if (!hadHandler)
            setAppExceptionHandler({});
    });
    int result = 1;
    guarded(nullptr, [&] {
        SiteConnection data;
        data.open(udlPath);
        ConfigurationState state;
        state.image = readImage(imagePath);
        const ByteImage loaded = state.image;
        DeviceEditor form(data, dialogs, state);
        form.setSettings(settings);
        form.loadAndShow();
        if (state.image != loaded)
            writeImage(imagePath, state.image);
        result = 0;
    });
    return result;
}

} // namespace tkm
