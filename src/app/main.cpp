// armservice: the workstation's window, started in the working folder that holds
// ZemkoARM.udl. "armservice --edit IMAGE" opens only the configuration editor on an image file.

#include "app/MainWindow.h"
#include "app/SchemaCommands.h"
#include "app/SiteCommands.h"
#include "app/Workstation.h"
#include "data/DataLink.h"
#include "data/SiteConnection.h"
#include "dialogs/Application.h"
#include "dialogs/QtDialogs.h"
#include "editor/EditImageFile.h"
#include "settings/WorkstationSettings.h"

#include <QDir>

int main(int argc, char** argv) {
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
    QSettings settings = tkm::workstationSettings();
    tkm::QtDialogs dialogs;
    tkm::MainWindow window(database, settings, dialogs,
                           QDir::current().filePath(QString::fromLatin1(tkm::DataLinkFileName)));
    tkm::Workstation workstation(window, database, settings, dialogs);
    tkm::SchemaCommands schemaCommands(window, database, dialogs, settings);
    tkm::SiteCommands siteCommands(window, database, dialogs, &workstation.reader());
    window.show();
    // A failure to connect at start has been shown already and ends the program.
    if (window.terminated())
        return 1;
    return app.exec();
}
