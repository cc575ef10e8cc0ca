// armservice: the workstation's window, started in the working folder that holds
// ZemkoARM.udl.

#include "AppException.h"
#include "DataLink.h"
#include "MainDataModuleUnit.h"
#include "MainFormUnit.h"
#include "QtDialogs.h"
#include "SchemaCommands.h"

#include <QDir>
#include <QSettings>

int main(int argc, char** argv) {
    tkm::TApplication app(argc, argv);
    QCoreApplication::setApplicationName(tkm::ApplicationTitle);

    tkm::TMainDataModule dataModule;
    QSettings settings(QStringLiteral("ZEMKO"), QStringLiteral("АРМ Сервиса"));
    tkm::QtDialogs dialogs;
    tkm::TMainForm mainForm(dataModule, settings, dialogs,
                            QDir::current().filePath(QString::fromLatin1(tkm::DataLinkFileName)));
    tkm::SchemaCommands schemaCommands(mainForm, dataModule, dialogs, settings);
    mainForm.show();
    // A failure to connect at start has been shown already and ends the program.
    if (mainForm.Terminated())
        return 1;
    return app.exec();
}
