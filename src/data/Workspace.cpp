#include "data/Workspace.h"

#include "data/DataErrors.h"
#include "data/DataLink.h"
#include "data/SampleSites.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"
#include "data/SiteEngine.h"

#include <QDir>
#include <QFileInfo>

namespace tkm {

void createSiteTables(const QSqlDatabase& db, const SqlDialect& dialect) {
    // Pointer-map pages let the engine step over the overflow pages of an image when it
    // reads the columns stored after it (sorting by street must not read every image).
    // Only takes effect before the first table is created.
    runStatement(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    runStatement(db, dialect.createTable(ProductBaseTable, productBaseColumns()));
    for (const auto& column : productBaseIndexedColumns())
        runStatement(db, dialect.createIndex(ProductBaseTable + QLatin1Char('_') + column,
                                             ProductBaseTable, {column}));
}

void createSiteTables(SiteEngine& engine) {
    TableDefinition table = declaredTable(ProductBaseTable, productBaseColumns());
    for (const auto& column : productBaseIndexedColumns())
        table.indexes << TableIndex{ProductBaseTable + QLatin1Char('_') + column, {column}, false};
    engine.createTable(table);
    engine.completeTable(table);
}

WorkspaceFiles createWorkspace(const QString& folder, bool withSamples) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        raiseAppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
    WorkspaceFiles files{dir.absoluteFilePath(QString::fromLatin1(DataLinkFileName)),
                         dir.absoluteFilePath(DefaultDatabaseFileName)};
    for (const auto& path : {files.udlPath, files.databasePath})
        if (QFileInfo::exists(path))
            raiseAppError(QStringLiteral("Файл \"%1\" уже существует").arg(path));

    const SqliteDialect dialect;
    {
        ScopedDatabase database(files.databasePath, true);
        createSiteTables(database.db(), dialect);
        if (withSamples)
            insertSampleSites(database.db(), dialect);
    }
    writeDataLink(files.udlPath, DefaultDatabaseFileName);
    return files;
}

} // namespace tkm
