#include "data/SqlDialect.h"

#include "data/DataErrors.h"

namespace tkm {

QString quoteIdentifier(QStringView name) {
    if (name.isEmpty())
        raiseAppError(QStringLiteral("Пустое имя таблицы или колонки"));
    if (name.contains(QChar(0)))
        raiseAppError(QStringLiteral("Недопустимый символ в имени таблицы или колонки"));
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += QLatin1Char('"');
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
    if (column.type.kind == ColumnKind::AutoNumber)
        return text + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (column.primaryKey)
        text += QStringLiteral(" PRIMARY KEY");
    if (column.notNull)
        text += QStringLiteral(" NOT NULL");
    return text;
}

QString SqlDialect::createTable(const QString& table, const QList<ColumnDefinition>& columns,
                                bool ifNotExists) const {
    QString text = QStringLiteral("CREATE TABLE ") +
                   (ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString()) + quote(table) +
                   QStringLiteral(" (");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += columnDefinition(columns[i]);
    }
    return text + QLatin1Char(')');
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
                                const QString& column) const {
    return QStringLiteral("CREATE INDEX ") + quote(index) + QStringLiteral(" ON ") + quote(table) +
           QStringLiteral(" (") + quote(column) + QLatin1Char(')');
}

QString SqlDialect::orderBy(const QList<SortKey>& keys) const {
    if (keys.isEmpty())
        return {};
    // The grid's sort text: " ORDER BY" directly followed by the names, comma-joined.
    QString text = QStringLiteral(" ORDER BY");
    for (const auto& key : keys) {
        text += quote(key.field);
        if (key.descending)
            text += QStringLiteral(" DESC");
        text += QLatin1Char(',');
    }
    text.chop(1);
    return text;
}

QString SqliteDialect::selectInto(const QString& target, const QString& selectBody) const {
    return QStringLiteral("CREATE TABLE ") + quote(target) + QStringLiteral(" AS SELECT ") +
           selectBody;
}

} // namespace tkm
