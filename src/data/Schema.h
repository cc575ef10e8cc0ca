#pragma once
// Reading and creating the structure of the site database.

#include "data/SqlDialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

#include <functional>

namespace tkm {

// The table of installed sites and the program's own permanent tables.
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

// Names of the ordinary tables (no views, no engine tables), in the engine's order.
QStringList tableNames(const QSqlDatabase& db);

// The tables a user may browse: work tables ("__...") left out, sorted ignoring case.
QStringList browsableTables(QStringList names);

// The columns of a table in field order. Raises DatabaseError for an unknown table.
QList<ColumnInfo> tableColumns(const QSqlDatabase& db, const QString& table);

// "№" autonumber key, then the 18 columns of a product-base record ("КФ" the image).
QList<ColumnDefinition> productBaseColumns();
// The columns of "База изделий" the grid is most often sorted and filtered by; each has an
// index, so such a sort reads the first screen of records without sorting the whole table.
QStringList productBaseIndexedColumns();
// Column order of the editor's key tables: [Ключ], [№], then the flat's call code.
QList<ColumnDefinition> keyTableColumns();

// Creates "__Ключи" and "__Доп_ключи" where they are missing.
void ensureEditorTables(const QSqlDatabase& db, const SqlDialect& dialect);

// Runs one statement; raises DatabaseError with the engine's text on failure.
void runStatement(const QSqlDatabase& db, const QString& statement,
                  const QVariantList& values = {});

// Runs `body` in one write transaction, taken at once; rolls back and rethrows when it raises.
void runInTransaction(const QSqlDatabase& db, const std::function<void()>& body);

} // namespace tkm
