#pragma once
// Statements for a site database on a PostgreSQL server. Jet kinds map to the server's own
// types; the kind itself is kept in the column's comment (the server normalises declared
// types, so "TEXT(50)" and "CHARACTER(50)" would both read back as varchar(50)).

#include "data/SqlDialect.h"

namespace tkm {

class PostgresDialect final : public SqlDialect {
  public:
    // integer, smallint, varchar(n), text, bytea, numeric(19,4), real, double precision,
    // timestamp, uuid. A tick (BIT) is a smallint holding -1 or 0, as in every other site
    // database, so values move between engines unchanged.
    QString declaredType(ColumnType type) const override;
    QString autoNumberKey() const override;
    QString temporaryTable(const QString& table) const override;
    QString contentLength(const QString& quotedField, ColumnKind kind) const override;
    QString likeCondition(const QString& quotedField, bool negated) const override;
    QString storedByteLength(const QString& quotedField) const override;
    QString sameAsValue(const QString& quotedField) const override;
    QString limitOffset(qint64 limit, qint64 offset) const override;
};

// The text a column's comment holds to keep its kind: the Jet type text ("TEXT(50)",
// "COUNTER"); empty for an unknown kind.
QString kindComment(ColumnType type);
// The kind a comment names, or Unknown when the comment is anything else.
ColumnType kindFromComment(const QString& comment);
// The kind of a column from the server's own type name (format_type), for columns made by
// other programs without a kind comment. `autoNumber`: an identity or serial column that
// is the table's only key.
ColumnType kindFromServerType(const QString& serverType, bool autoNumber);

} // namespace tkm
