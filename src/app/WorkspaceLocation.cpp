/*
 * Finds the data-link file to open by trying, in turn, the working folder, the path remembered in
 * settings and the default folder under the user's data location, and only then asks. The question
 * loops: cancelling the file chooser asks again, and any std::exception from creating or reading a
 * workspace is shown before the question repeats. Only Quit returns nothing. A path found in the
 * default folder or got by asking is written to WorkspaceSetting as an absolute path and synced at
 * once.
 */
#include "app/WorkspaceLocation.h"

#include "app/MainWindow.h"
#include "core/Errors.h"
#include "data/DataLink.h"
#include "data/Workspace.h"
#include "dialogs/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tkm {

namespace {

QString dataLinkIn(const QString& folder) {
    return QDir(folder).absoluteFilePath(QString::fromLatin1(DataLinkFileName));
}

// sync writes the setting out now rather than whenever QSettings next flushes.
void remember(QSettings& settings, const QString& udlPath) {
    settings.setValue(WorkspaceSetting, QFileInfo(udlPath).absoluteFilePath());
    settings.sync();
}

enum class Choice { Create, Open, Quit };

Choice askForWorkspace(Dialogs& dialogs, const QString& workingFolder, const QString& missing,
                       const QString& newFolder) {
    QString text;
    // missing is the remembered path that no longer exists. It is empty when nothing was
    // remembered, and then this first paragraph is left out.
    if (!missing.isEmpty())
        text = QStringLiteral("Файл \"%1\" не найден.\n\n").arg(QDir::toNativeSeparators(missing));
    text += QStringLiteral("В папке \"%1\" нет файла %2, который указывает на базу объектов.\n\n"
                           "Создать новую базу объектов в папке \"%3\" или выбрать существующий "
                           "файл %2?")
                .arg(QDir::toNativeSeparators(workingFolder), QString::fromLatin1(DataLinkFileName),
                     QDir::toNativeSeparators(newFolder));
    MessageRequest request{ApplicationTitle, text, DialogIcon::Question,
                           ButtonYes | ButtonNo | ButtonCancel, ButtonYes};
    request.buttonTexts = {{ButtonYes, QStringLiteral("Создать новую базу")},
                           {ButtonNo, QStringLiteral("Выбрать файл...")},
                           {ButtonCancel, QStringLiteral("Выход")}};
    // Yes is the default button. Cancel, or closing the box (any other result), means Quit.
    switch (dialogs.message(nullptr, request)) {
    case ButtonYes:
        return Choice::Create;
    case ButtonNo:
        return Choice::Open;
    default:
        return Choice::Quit;
    }
}

} // namespace

QString defaultWorkspaceFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::optional<QString> locateWorkspace(QSettings& settings, Dialogs& dialogs,
                                       const QString& workingFolder) {
    if (const QString here = dataLinkIn(workingFolder); QFileInfo::exists(here))
        return here;
    const QString remembered = settings.value(WorkspaceSetting).toString();
    // A remembered path that has gone is neither used nor cleared; it falls through and is named
    // in the question.
    if (!remembered.isEmpty() && QFileInfo::exists(remembered))
        return remembered;
    const QString newFolder = defaultWorkspaceFolder();
    // A workspace made at an earlier start whose setting has since been reset.
    if (const QString own = dataLinkIn(newFolder); !newFolder.isEmpty() && QFileInfo::exists(own)) {
        remember(settings, own);
        return own;
    }

    for (;;) {
        try {
            switch (askForWorkspace(dialogs, workingFolder, remembered, newFolder)) {
            case Choice::Quit:
                return std::nullopt;
            case Choice::Create: {
                if (newFolder.isEmpty())
                    throw AppError("Не найдена папка данных пользователя");
                // The udlPath of the new workspace is remembered and returned. An empty data
                // folder was already refused just above.
                const QString udl = createWorkspace(newFolder, false).udlPath;
                remember(settings, udl);
                return udl;
            }
            case Choice::Open: {
                const auto chosen = dialogs.fileName(
                    nullptr,
                    {QStringLiteral("Выбор файла %1").arg(QString::fromLatin1(DataLinkFileName)),
                     QStringLiteral("Файлы подключения к базе|*.udl"), QStringLiteral("udl"),
                     QDir::homePath(), false});
                if (!chosen)
                    continue;
                // Only a file that names a database is worth remembering.
                readDataLink(*chosen);
                remember(settings, *chosen);
                return QFileInfo(*chosen).absoluteFilePath();
            }
            }
        } catch (const std::exception& error) {
            // what() is read as UTF-8. After the error box the loop asks the question again.
            dialogs.error(nullptr, ApplicationTitle, QString::fromUtf8(error.what()));
        }
    }
}

} // namespace tkm
