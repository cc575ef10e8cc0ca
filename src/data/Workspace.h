#pragma once
// A new workspace: a SQLite site database and the data-link file that names it.

#include <QSqlDatabase>
#include <QString>

namespace tkm {

inline const QString DefaultDatabaseFileName = QStringLiteral("ZemkoARM.sqlite");

struct WorkspaceFiles {
    QString udlPath;
    QString databasePath;
};

// Creates `folder` if needed, the database with "База изделий", and "ZemkoARM.udl" naming the
// database relative to the folder. With `withSamples`
// the sample sites are added. Refuses (AppError) when either file already exists.
WorkspaceFiles createWorkspace(const QString& folder, bool withSamples);

class SqlDialect;
class SiteEngine;

// Creates the tables of a new site database on an open connection.
void createSiteTables(const QSqlDatabase& db, const SqlDialect& dialect);
// The same through the engine, on either engine ("База изделий" with its sort indexes).
void createSiteTables(SiteEngine& engine);

} // namespace tkm
