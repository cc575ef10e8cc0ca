#pragma once
// Statements of the site database, produced for the engine in use. Callers never paste engine
// text: names go through quote() (one quoting function, so a name holding quotes or brackets
// is still one name), values are bound as parameters, and Jet column kinds become the
// engine's declared types here.

#include "data/ColumnKind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tkm {

// Quotes an identifier for SQLite: wrapped in double quotes, inner double quotes doubled.
// Raises AppError for an empty name or one holding a NUL character.
QString quoteIdentifier(QStringView name);

struct ColumnDefinition {
    QString name;
    ColumnType type;
    bool notNull = false;
    // The table's key; an AutoNumber column is always the key.
    bool primaryKey = false;
};

struct SortKey {
    QString field;
    bool descending = false;
};

class SqlDialect {
  public:
    virtual ~SqlDialect() = default;

    virtual QString quote(QStringView name) const = 0;
    // Each name quoted, joined by ", ".
    QString quotedList(const QStringList& names) const;
    virtual QString declaredType(ColumnType type) const = 0;

    // "SELECT * FROM t"
    QString selectAll(const QString& table) const;
    // Removes every row ("DELETE * FROM t" in Jet).
    virtual QString deleteAll(const QString& table) const;
    QString dropTable(const QString& table) const;
    QString createTable(const QString& table, const QList<ColumnDefinition>& columns,
                        bool ifNotExists = false) const;
    QString addColumn(const QString& table, const ColumnDefinition& column) const;
    QString dropColumn(const QString& table, const QString& column) const;
    QString createIndex(const QString& index, const QString& table, const QString& column) const;
    // "SELECT <select> INTO target FROM ..." in Jet: `selectBody` is everything after SELECT
    // (columns, FROM and WHERE), already in this dialect.
    virtual QString selectInto(const QString& target, const QString& selectBody) const = 0;
    // " ORDER BY\"a\",\"b\" DESC"; empty for no keys.
    QString orderBy(const QList<SortKey>& keys) const;

  protected:
    QString columnDefinition(const ColumnDefinition& column) const;
};

class SqliteDialect final : public SqlDialect {
  public:
    QString quote(QStringView name) const override { return quoteIdentifier(name); }
    QString declaredType(ColumnType type) const override { return sqliteDeclaredType(type); }
    QString selectInto(const QString& target, const QString& selectBody) const override;
};

} // namespace tkm
