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

// Quotes an identifier for SQLite and PostgreSQL alike: wrapped in double quotes, inner double
// quotes doubled. Raises AppError for an empty name or one holding a NUL character.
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

    QString quote(QStringView name) const { return quoteIdentifier(name); }
    // Each name quoted, joined by ", ".
    QString quotedList(const QStringList& names) const;
    virtual QString declaredType(ColumnType type) const = 0;
    // What follows the declared type of a table's autonumber key.
    virtual QString autoNumberKey() const = 0;

    // A connection's own table (temporary, private, gone when the connection closes).
    virtual QString createTemporaryTable(const QString& table,
                                         const QList<ColumnDefinition>& columns) const;
    // The name of a connection's own table, qualified so that a shared table of the same
    // name is never meant.
    virtual QString temporaryTable(const QString& table) const = 0;
    // The size of a blob field's contents, computed without loading them where the engine can.
    virtual QString contentLength(const QString& quotedField, ColumnKind kind) const = 0;
    // The filter's pattern match of a field with a bound pattern ("field LIKE ?"); letters
    // match in either case where the engine's plain LIKE would not.
    virtual QString likeCondition(const QString& quotedField, bool negated) const = 0;
    // The number of bytes a field holds: a blob's length, a text's in its stored encoding.
    virtual QString storedByteLength(const QString& quotedField) const = 0;
    // A comparison that holds also when both sides are null: `quotedField` <op> ?.
    virtual QString sameAsValue(const QString& quotedField) const = 0;
    // Rows `offset` onwards, at most `limit` of them (`limit` < 0: all).
    virtual QString limitOffset(qint64 limit, qint64 offset) const = 0;

    // "SELECT * FROM t"
    QString selectAll(const QString& table) const;
    // Removes every row ("DELETE * FROM t" in Jet).
    virtual QString deleteAll(const QString& table) const;
    QString dropTable(const QString& table) const;
    QString createTable(const QString& table, const QList<ColumnDefinition>& columns,
                        bool ifNotExists = false) const;
    QString addColumn(const QString& table, const ColumnDefinition& column) const;
    QString dropColumn(const QString& table, const QString& column) const;
    QString createIndex(const QString& index, const QString& table, const QStringList& columns,
                        bool unique = false) const;
    // " ORDER BY\"a\",\"b\" DESC"; empty for no keys.
    QString orderBy(const QList<SortKey>& keys) const;

  protected:
    QString columnDefinition(const ColumnDefinition& column) const;
    // `head` ("CREATE TABLE name") followed by the column definitions in parentheses.
    QString tableText(const QString& head, const QList<ColumnDefinition>& columns) const;
};

class SqliteDialect final : public SqlDialect {
  public:
    QString declaredType(ColumnType type) const override { return sqliteDeclaredType(type); }
    QString autoNumberKey() const override;
    QString temporaryTable(const QString& table) const override;
    QString contentLength(const QString& quotedField, ColumnKind kind) const override;
    QString likeCondition(const QString& quotedField, bool negated) const override;
    QString storedByteLength(const QString& quotedField) const override;
    QString sameAsValue(const QString& quotedField) const override;
    QString limitOffset(qint64 limit, qint64 offset) const override;
};

} // namespace tkm
