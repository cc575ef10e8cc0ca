// armservice: the workstation's window, started in the working folder that holds
// ZemkoARM.udl. "armservice --edit IMAGE" opens only the configuration editor on an image file.

#include "app/MainWindow.h"
#include "app/SchemaCommands.h"
#include "app/Workstation.h"
#include "core/Version.h"
#include "data/DataLink.h"
#include "data/SiteConnection.h"
#include "dialogs/Application.h"
#include "dialogs/QtDialogs.h"
#include "editor/EditImageFile.h"

#include <QDir>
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
    QCoreApplication::setApplicationName(tkm::ApplicationTitle);

    const QStringList arguments = QCoreApplication::arguments();
    if (const auto edit = arguments.indexOf(QStringLiteral("--edit"));
        edit > 0 && edit + 1 < arguments.size()) {
        tkm::QtDialogs dialogs;
        return tkm::editImageFile(
            arguments[edit + 1],
            QDir::current().filePath(QString::fromLatin1(tkm::DataLinkFileName)), dialogs);
    }

    tkm::SiteConnection database;
    QSettings settings(QStringLiteral("ZEMKO"), QStringLiteral("АРМ Сервиса"));
    tkm::QtDialogs dialogs;
    tkm::MainWindow window(database, settings, dialogs,
                           QDir::current().filePath(QString::fromLatin1(tkm::DataLinkFileName)));
    tkm::Workstation workstation(window, database, settings, dialogs);
    tkm::SchemaCommands schemaCommands(window, database, dialogs, settings);
    window.show();
    // A failure to connect at start has been shown already and ends the program.
    if (window.terminated())
        return 1;
    return app.exec();
}
