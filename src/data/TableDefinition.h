#pragma once
// What the catalogue of a site database tells about one table: enough to create it again on
// either engine.

#include "data/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tkm {

// Columns of one table referring to the key (or to named columns) of another.
struct TableReference {
    QStringList columns;
    QString parent;
    QStringList parentColumns; // empty: the parent's key
    QString onUpdate;          // "CASCADE", "SET NULL", ...; empty: no action
    QString onDelete;
};

struct TableIndex {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct TableDefinition {
    QString name;
    QList<ColumnInfo> columns; // in field order, with their kinds
    QStringList key;           // the primary key's columns in order; empty when none
    QList<TableReference> references;
    QList<TableIndex> indexes;
    qint64 lastAutoNumber = 0; // the last number the autonumber gave out (0: none yet)
};

// A table of this program's own: its columns as declared, its key the columns declared as key.
inline TableDefinition declaredTable(const QString& name, const QList<ColumnDefinition>& columns) {
    TableDefinition table;
    table.name = name;
    for (const auto& column : columns) {
        table.columns << ColumnInfo{
            column.name, {}, column.type, column.notNull, column.primaryKey};
        if (column.primaryKey)
            table.key << column.name;
    }
    return table;
}

} // namespace tkm
