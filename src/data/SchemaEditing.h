#pragma once
// Reshaping the site database: detail tables, dropping tables, adding, dropping and changing
// columns. Each operation either completes or leaves the database as it was.
//
// The functions taking a QSqlDatabase are the SQLite engine's; the ones taking the site
// connection work on either engine.
//
// SQLite can add a column only when it may be null, and cannot change a column's type at all;
// both are done by rebuilding the table: a new table with the new definition, the rows copied
// with their rowids, the old table replaced. The key, the autonumber and its next value, the
// references to other tables and the indexes survive the rebuild.

#include "data/SqlDialect.h"

#include <QSqlDatabase>
#include <QStringList>

namespace tkm {

class SiteConnection;

// The detail column every table made by the column commands refers to its parent with.
inline const QString ParentRecordField = QStringLiteral("№ записи");

// The type words the column dialog offers, in its order.
const QStringList& columnTypeWords();
// How many sizes the dialog offers for a type word ("1" to n): 255 for TEXT and CHARACTER,
// 510 for BINARY, 0 (no size) for every other word.
int columnSizeCount(const QString& typeWord);

// Parses a column's type text as the dialog builds it: "TEXT(255) NOT NULL", "INTEGER",
// "BINARY(16)". Raises AppError when the type is empty or unknown.
ColumnDefinition parseColumnDefinition(const QString& name, const QString& typeText);

// Whether a table name may be used for a new table: not empty and not starting with "_"
// (reserved for the program's work tables).
bool isUserTableName(const QString& name);

// Creates `name` with the autonumber key "№" and "№ записи" referring to a record of
// `parent`. Raises AppError when `parent` has no key, DatabaseError when the engine refuses.
void createDetailTable(const QSqlDatabase& db, const SqlDialect& dialect, const QString& name,
                       const QString& parent);

// Tables other than `table` itself whose columns refer to `table`.
QStringList referencingTables(const QSqlDatabase& db, const QString& table);

// Drops `table`. Refuses (AppError) while other tables refer to it.
void dropTable(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table);

// Adds a column at the end. Existing rows of a NOT NULL column get the empty value of its
// kind (empty text, 0, no bytes); new rows must fill it.
void addColumn(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
               const ColumnDefinition& column);

// Drops a column. Refuses (AppError, saying why) a UNIQUE column; the engine refuses keys and
// referring columns.
// Makes the table's autonumber go on after `lastGiven` and after every key in the table.
void keepAutoNumberPast(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                        qint64 lastGiven);

void removeColumn(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                  const QString& column);

// Gives `column.name` a new type and NOT NULL setting. Refuses (AppError) when data does not
// fit the new type: text longer than the new size, or a value that is not a number for a
// numeric type; DatabaseError when a null remains in a NOT NULL column.
void changeColumn(const QSqlDatabase& db, const SqlDialect& dialect, const QString& table,
                  const ColumnDefinition& column);

// The refusals every engine gives in the same words.
QString dataDoesNotFit(const QString& column, ColumnType type);
QString noPrimaryKey(const QString& table);
// Raises AppError when `referencing` names a table that refers to `table`.
void refuseDropWhileReferenced(const QString& table, const QStringList& referencing);

// The same changes on the program's connection, through its engine.
void createDetailTable(SiteConnection& data, const QString& name, const QString& parent);
void dropTable(SiteConnection& data, const QString& table);
void addColumn(SiteConnection& data, const QString& table, const ColumnDefinition& column);
void removeColumn(SiteConnection& data, const QString& table, const QString& column);
void changeColumn(SiteConnection& data, const QString& table, const ColumnDefinition& column);

} // namespace tkm
