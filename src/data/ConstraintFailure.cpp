#include "data/ConstraintFailure.h"

#include "data/Schema.h"
#include "data/SqlDialect.h"

#include <QSqlQuery>

namespace tkm {

namespace {

// The column names after "... constraint failed: ", each written as "table.column".
QStringList failedColumns(const QString& engineText, const QString& prefix, const QString& table) {
    QStringList columns;
    const QString list = engineText.mid(prefix.size()).trimmed();
    for (QString name : list.split(QStringLiteral(", "))) {
        if (name.startsWith(table + QLatin1Char('.')))
            name = name.mid(table.size() + 1);
        columns << name;
    }
    return columns;
}

QString quotedNames(const QStringList& names) {
    QStringList quoted;
    for (const auto& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

struct Reference {
    QString parent;
    QString from;
    QString to; // empty: the parent's key
};

QList<Reference> referencesOf(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM "
                                 "pragma_foreign_key_list(?) ORDER BY id, seq"));
    query.addBindValue(table);
    QList<Reference> references;
    if (query.exec())
        while (query.next())
            references << Reference{query.value(0).toString(), query.value(1).toString(),
                                    query.value(2).toString()};
    return references;
}

QString parentKey(const QSqlDatabase& db, const Reference& reference) {
    if (!reference.to.isEmpty())
        return reference.to;
    for (const auto& column : tableColumns(db, reference.parent))
        if (column.primaryKey)
            return column.name;
    return QStringLiteral("rowid");
}

bool parentHolds(const QSqlDatabase& db, const Reference& reference, const QString& key,
                 const QVariant& value) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                      .arg(quoteIdentifier(reference.parent), quoteIdentifier(key)));
    query.addBindValue(value);
    return !query.exec() || query.next();
}

std::optional<QString> missingReference(const QSqlDatabase& db, const RefusedWrite& write) {
    for (const auto& reference : referencesOf(db, write.table)) {
        const qsizetype at = write.columns.indexOf(reference.from);
        if (at < 0 || write.values[at].isNull())
            continue;
        const QString key = parentKey(db, reference);
        if (!parentHolds(db, reference, key, write.values[at]))
            return QStringLiteral("В таблице \"%1\" нет записи с \"%2\" = %3, на которую "
                                  "ссылается колонка \"%4\"")
                .arg(reference.parent, key, write.values[at].toString(), reference.from);
    }
    return std::nullopt;
}

QStringList tablesReferring(const QSqlDatabase& db, const QString& table) {
    QStringList found;
    for (const auto& other : tableNames(db))
        for (const auto& reference : referencesOf(db, other))
            if (reference.parent.compare(table, Qt::CaseInsensitive) == 0 && !found.contains(other))
                found << other;
    return found;
}

} // namespace

std::optional<QString> constraintFailureText(const QSqlDatabase& db, const QString& engineText,
                                             const RefusedWrite& write) {
    using Operation = RefusedWrite::Operation;
    static const QString notNull = QStringLiteral("NOT NULL constraint failed: ");
    static const QString unique = QStringLiteral("UNIQUE constraint failed: ");
    static const QString check = QStringLiteral("CHECK constraint failed: ");
    const QString text = engineText.trimmed();
    if (text.startsWith(notNull))
        return QStringLiteral("Колонка %1 таблицы \"%2\" должна быть заполнена")
            .arg(quotedNames(failedColumns(text, notNull, write.table)), write.table);
    if (text.startsWith(unique))
        return QStringLiteral("Такое значение колонки %1 уже есть в другой записи таблицы \"%2\"")
            .arg(quotedNames(failedColumns(text, unique, write.table)), write.table);
    if (text.startsWith(check))
        return QStringLiteral("Запись не проходит проверку \"%1\" таблицы \"%2\"")
            .arg(text.mid(check.size()), write.table);
    if (!text.startsWith(QLatin1String("FOREIGN KEY constraint failed")))
        return std::nullopt;
    if (write.operation != Operation::Delete)
        if (const auto missing = missingReference(db, write))
            return missing;
    const QStringList referring = tablesReferring(db, write.table);
    if (!referring.isEmpty())
        return QStringLiteral("Запись нельзя %1: на неё ссылаются записи таблицы \"%2\"")
            .arg(write.operation == Operation::Delete ? QStringLiteral("удалить")
                                                      : QStringLiteral("изменить"),
                 referring.first());
    return QStringLiteral("Запись таблицы \"%1\" ссылается на несуществующую запись")
        .arg(write.table);
}

} // namespace tkm
