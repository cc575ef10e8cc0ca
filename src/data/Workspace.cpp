#include "Workspace.h"

#include "DataLink.h"
#include "Errors.h"
#include "SampleSites.h"
#include "Schema.h"
#include "SiteDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace tkm {

void CreateSiteTables(const QSqlDatabase& db, const SqlDialect& dialect) {
    // Pointer-map pages let the engine step over the overflow pages of an image when it
    // reads the columns stored after it (sorting by street must not read every image).
    // Only takes effect before the first table is created.
    RunStatement(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    RunStatement(db, dialect.createTable(ProductBaseTable, ProductBaseColumns()));
    for (const auto& column : ProductBaseIndexedColumns())
        RunStatement(db, dialect.createIndex(ProductBaseTable + QLatin1Char('_') + column,
                                             ProductBaseTable, column));
    EnsureEditorTables(db, dialect);
}

WorkspaceFiles CreateWorkspace(const QString& folder, bool withSamples) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        throw AppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder).toStdString());
    WorkspaceFiles files{dir.absoluteFilePath(QString::fromLatin1(DataLinkFileName)),
                         dir.absoluteFilePath(DefaultDatabaseFileName)};
    for (const auto& path : {files.udlPath, files.databasePath})
        if (QFileInfo::exists(path))
            throw AppError(QStringLiteral("Файл \"%1\" уже существует").arg(path).toStdString());

    const SqliteDialect dialect;
    {
        ScopedDatabase database(files.databasePath, true);
        CreateSiteTables(database.db(), dialect);
        if (withSamples)
            InsertSampleSites(database.db(), dialect);
    }
    WriteDataLink(files.udlPath, DefaultDatabaseFileName);
    return files;
}

} // namespace tkm
