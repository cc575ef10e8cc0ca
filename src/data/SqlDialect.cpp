/*
 * Builds statement text from names and column definitions, with every identifier going through
 * quoteIdentifier. The base class composes the engine-neutral statements, and SqliteDialect
 * supplies the engine's fragments: the autonumber key, the temp qualifier, lengths, the
 * case-folded LIKE, null-safe equality and paging. Values never appear in the text; the LIKE and
 * IS conditions end in a ? for the caller to bind.
 */
#include "data/SqlDialect.h"

#include "data/DataErrors.h"
#include "data/LikePattern.h"

namespace tkm {

QString quoteIdentifier(QStringView name) {
    // Both checks raise before any text is built, so an empty name or a NUL never reaches a
    // statement.
    if (name.isEmpty())
        raiseAppError(QStringLiteral("Пустое имя таблицы или колонки"));
    if (name.contains(QChar(0)))
        raiseAppError(QStringLiteral("Недопустимый символ в имени таблицы или колонки"));
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QLatin1Char('"');
    // Doubling each inner quote keeps the name a single identifier: a"b becomes "a""b".
    for (const auto ch : name) {
        if (ch == QLatin1Char('"'))
            quoted += QLatin1Char('"');
        quoted += ch;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString SqlDialect::quotedList(const QStringList& names) const {
    QStringList quoted;
    for (const auto& name : names)
        quoted << quote(name);
    return quoted.join(QStringLiteral(", "));
}

QString SqlDialect::selectAll(const QString& table) const {
    return QStringLiteral("SELECT * FROM ") + quote(table);
}

QString SqlDialect::deleteAll(const QString& table) const {
    return QStringLiteral("DELETE FROM ") + quote(table);
}

QString SqlDialect::dropTable(const QString& table) const {
    return QStringLiteral("DROP TABLE ") + quote(table);
}

QString SqlDialect::columnDefinition(const ColumnDefinition& column) const {
    QString text = quote(column.name) + QLatin1Char(' ') + declaredType(column.type);
    // An autonumber column returns right after its key suffix, so primaryKey and notNull are not
    // looked at for it; in SQLite it reads "id" <declared type> PRIMARY KEY AUTOINCREMENT.
    if (column.type.kind == ColumnKind::AutoNumber)
        return text + autoNumberKey();
    if (column.primaryKey)
        text += QStringLiteral(" PRIMARY KEY");
    if (column.notNull)
        text += QStringLiteral(" NOT NULL");
    return text;
}

QString SqlDialect::createTable(const QString& table, const QList<ColumnDefinition>& columns,
                                bool ifNotExists) const {
    // ifNotExists only inserts IF NOT EXISTS before the quoted name; tableText adds the same
    // column list either way.
    return tableText(QStringLiteral("CREATE TABLE ") +
                         (ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()) +
                         quote(table),
                     columns);
}

QString SqlDialect::tableText(const QString& head, const QList<ColumnDefinition>& columns) const {
    QString text = head + QStringLiteral(" (");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // A comma goes before every definition but the first, so an empty column list gives "head
        // ()".
        if (i > 0)
            text += QStringLiteral(", ");
        text += columnDefinition(columns[i]);
    }
    return text + QLatin1Char(')');
}

QString SqlDialect::createTemporaryTable(const QString& table,
                                         const QList<ColumnDefinition>& columns) const {
    return tableText(QStringLiteral("CREATE TEMP TABLE ") + quote(table), columns);
}

QString SqlDialect::addColumn(const QString& table, const ColumnDefinition& column) const {
    return QStringLiteral("ALTER TABLE ") + quote(table) + QStringLiteral(" ADD COLUMN ") +
           columnDefinition(column);
}

QString SqlDialect::dropColumn(const QString& table, const QString& column) const {
    return QStringLiteral("ALTER TABLE ") + quote(table) + QStringLiteral(" DROP COLUMN ") +
           quote(column);
}

QString SqlDialect::createIndex(const QString& index, const QString& table,
                                const QStringList& columns, bool unique) const {
    // The columns keep the given order inside the parentheses, e.g. " ON "t" ("a", "b")".
    return (unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX ")) +
           quote(index) + QStringLiteral(" ON ") + quote(table) + QStringLiteral(" (") +
           quotedList(columns) + QLatin1Char(')');
}

QString SqlDialect::orderBy(const QList<SortKey>& keys) const {
    if (keys.isEmpty())
        return {};
    // The grid's sort text: " ORDER BY" directly followed by the names, comma-joined.
    QString text = QStringLiteral(" ORDER BY");
    // Each key is followed by a comma, and the last comma is chopped: a ascending then b
    // descending gives ' ORDER BY"a","b" DESC'.
    for (const auto& key : keys) {
        text += quote(key.field);
        if (key.descending)
            text += QStringLiteral(" DESC");
        text += QLatin1Char(',');
    }
    text.chop(1);
    return text;
}

QString SqliteDialect::autoNumberKey() const {
    return QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
}

// The temp. schema prefix names the connection's own table even when a shared table has the same
// name.
QString SqliteDialect::temporaryTable(const QString& table) const {
    return QStringLiteral("temp.") + quote(table);
}

// The column kind is not used; every field gets the same length() text.
QString SqliteDialect::contentLength(const QString& quotedField, ColumnKind) const {
    // The engine answers length() from the record header, without reading the contents.
    return QStringLiteral("length(%1)").arg(quotedField);
}

// For field "x" with negated set this gives CaseFoldFunction("x") NOT LIKE CaseFoldFunction(?),
// with the pattern bound to the ?.
QString SqliteDialect::likeCondition(const QString& quotedField, bool negated) const {
    // The engine's LIKE folds only Latin letters: both sides are folded first.
    return QStringLiteral("%1(%2)%3 %1(?)")
        .arg(CaseFoldFunction, quotedField,
             negated ? QStringLiteral(" NOT LIKE") : QStringLiteral(" LIKE"));
}

// Text is cast to blob so that length counts bytes, not characters; a null, integer or real value
// matches no WHEN and yields null.
QString SqliteDialect::storedByteLength(const QString& quotedField) const {
    // typeof() and length() of a column are answered from the record header alone.
    return QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN length(%1) WHEN 'text' THEN "
                          "length(CAST(%1 AS BLOB)) END")
        .arg(quotedField);
}

QString SqliteDialect::sameAsValue(const QString& quotedField) const {
    // IS is SQLite's null-safe equality: null IS null is true, where = would give null.
    return quotedField + QStringLiteral(" IS ?");
}

QString SqliteDialect::limitOffset(qint64 limit, qint64 offset) const {
    // SQLite takes a negative LIMIT as no limit, so limit -1 returns every row from offset on;
    // limit 50 with offset 100 gives " LIMIT 50 OFFSET 100".
    return QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
}

} // namespace tkm
