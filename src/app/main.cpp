// armservice: the workstation's window, on the workspace of the working folder, the one chosen
// at an earlier start, or a new one (WorkspaceLocation). "armservice --edit IMAGE" opens only
// the configuration editor on an image file.

#include "app/MainWindow.h"
#include "app/SchemaCommands.h"
#include "app/SiteCommands.h"
#include "app/WorkspaceLocation.h"
#include "app/Workstation.h"
#include "core/Version.h"
#include "data/SiteConnection.h"
#include "dialogs/Application.h"
#include "dialogs/QtDialogs.h"
#include "dialogs/QtTranslations.h"
#include "editor/EditImageFile.h"
#include "settings/WorkstationSettings.h"

#include <QDir>
#include <QIcon>
#include <QSettings>

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    // Answered before the toolkit starts, so it works without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "armservice " << tkm::PackageVersion << '\n';
        return 0;
    }
    tkm::Application app(argc, argv);
    // Qt's standard buttons and dialogs speak Russian with the rest of the window.
    tkm::loadQtTranslations(app);
    // The organisation and application names place the user's data folder (a new workspace).
    QCoreApplication::setOrganizationName(tkm::SettingsOrganisation);
    QCoreApplication::setApplicationName(tkm::ApplicationTitle);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tkm::PackageVersion));
    // The menu entry and icon the package installs.
    QGuiApplication::setDesktopFileName(QStringLiteral("ru.zemko.armservice"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ru.zemko.armservice")));

    QSettings settings = tkm::workstationSettings();
    tkm::QtDialogs dialogs;
    const auto udlPath = tkm::locateWorkspace(settings, dialogs, QDir::currentPath());
    if (!udlPath)
        return 0;

    const QStringList arguments = QCoreApplication::arguments();
    if (const auto edit = arguments.indexOf(QStringLiteral("--edit"));
        edit > 0 && edit + 1 < arguments.size())
        return tkm::editImageFile(arguments[edit + 1], *udlPath, dialogs, &settings);

    tkm::SiteConnection database;
    tkm::MainWindow window(database, settings, dialogs, *udlPath);
    tkm::Workstation workstation(window, database, settings, dialogs);
    tkm::SchemaCommands schemaCommands(window, database, dialogs, settings);
    tkm::SiteCommands siteCommands(window, database, dialogs, &workstation.reader());
    window.show();
    // A failure to connect at start has been shown already and ends the program.
    if (window.terminated())
        return 1;
    return app.exec();
}
