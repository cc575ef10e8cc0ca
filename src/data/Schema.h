#pragma once
// The structure of the site database: its table and column names, and reading and creating
// it in a SQLite file (the other engines have their own catalogue, see SiteEngine).

#include "data/SqlDialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

namespace tkm {

// The table of installed sites and the names of the editor's work tables.
inline const QString ProductBaseTable = QStringLiteral("База изделий");
inline const QString KeysTable = QStringLiteral("__Ключи");
inline const QString AdditionKeysTable = QStringLiteral("__Доп_ключи");
inline const QString RoomsTable = QStringLiteral("__Квартиры");
// Tables whose names begin with this prefix are the program's work tables, never browsed.
inline const QString WorkTablePrefix = QStringLiteral("__");
// The integer key every table made by this program carries.
inline const QString RecordNoField = QStringLiteral("№");

struct ColumnInfo {
    QString name;
    QString declaredType;
    ColumnType type;
    bool notNull = false;
    bool primaryKey = false;
};

// Names of the ordinary tables of a SQLite database (no views, no engine tables, no temporary
// tables), in the engine's order.
QStringList tableNames(const QSqlDatabase& db);

// The tables a user may browse: work tables ("__...") left out, sorted ignoring case.
QStringList browsableTables(QStringList names);

// The columns of a table of a SQLite database (a temporary one first) in field order. Raises
// DatabaseError for an unknown table.
QList<ColumnInfo> tableColumns(const QSqlDatabase& db, const QString& table);

// "№" autonumber key, then the 18 columns of a product-base record ("КФ" the image).
QList<ColumnDefinition> productBaseColumns();
// The columns of "База изделий" the grid is most often sorted and filtered by; each has an
// index, so such a sort reads the first screen of records without sorting the whole table.
QStringList productBaseIndexedColumns();
// Column order of the editor's key tables: [Ключ], [№], then the flat's call code.
QList<ColumnDefinition> keyTableColumns();

// Prepares `statement`, binds `values` in order and runs it; raises DatabaseError when the
// engine refuses. `forwardOnly` for a read that is stepped through once.
QSqlQuery runQuery(const QSqlDatabase& db, const QString& statement,
                   const QVariantList& values = {}, bool forwardOnly = false);
// Runs one statement; raises DatabaseError with the engine's text on failure.
void runStatement(const QSqlDatabase& db, const QString& statement,
                  const QVariantList& values = {});

// Runs `body` in one write transaction, taken at once; rolls back and rethrows when it raises.
void runInTransaction(const QSqlDatabase& db, const std::function<void()>& body);

} // namespace tkm
