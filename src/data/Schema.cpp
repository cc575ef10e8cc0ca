/*
 * Helpers for SQLite work: running bound statements, wrapping a body in a transaction, listing
 * tables and columns, and the fixed column layouts of the product base and key tables. Statement
 * failures are raised as DatabaseError through raiseDatabaseError.
 */
#include "data/Schema.h"

#include "data/DataErrors.h"

#include <QSqlQuery>

#include <algorithm>

namespace tkm {

// Prepares the statement, binds the values by position in list order, then executes it. The
// returned query stands before its first row, and forwardOnly is set before prepare so that it
// takes effect.
QSqlQuery runQuery(const QSqlDatabase& db, const QString& statement, const QVariantList& values,
                   bool forwardOnly) {
    QSqlQuery query(db);
    query.setForwardOnly(forwardOnly);
    if (!query.prepare(statement))
        raiseDatabaseError(query);
    for (const auto& value : values)
        query.addBindValue(value);
    if (!query.exec())
        raiseDatabaseError(query);
    return query;
}

void runStatement(const QSqlDatabase& db, const QString& statement, const QVariantList& values) {
    runQuery(db, statement, values);
}

void runInTransaction(const QSqlDatabase& db, const std::function<void()>& body) {
    // BEGIN IMMEDIATE takes the write lock when the transaction starts, not at its first write.
    // SQLite transactions do not nest, so calling this inside an open transaction fails at BEGIN.
    runStatement(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body();
        runStatement(db, QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            runStatement(db, QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The engine may have rolled back on its own already.
        }
        throw;
    }
}

QStringList tableNames(const QSqlDatabase& db) {
    QSqlQuery query(db);
    // Lists user tables in sqlite_schema rowid order. The underscore is escaped so that LIKE
    // treats it literally, which excludes only names starting with "sqlite_".
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                   "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")))
        raiseDatabaseError(query);
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Drops work tables by prefix and sorts the rest ignoring case. stable_sort keeps names that
// differ only by case in their input order.
QStringList browsableTables(QStringList names) {
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [](const QString& name) { return name.startsWith(WorkTablePrefix); }),
        names.end());
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// Reads columns in declaration order. An empty result means there is no such table and is raised
// as DatabaseError.
QList<ColumnInfo> tableColumns(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) "
                                 "ORDER BY cid"));
    query.addBindValue(table);
    if (!query.exec())
        raiseDatabaseError(query);
    QList<ColumnInfo> columns;
    int keyColumns = 0;
    while (query.next()) {
        ColumnInfo info;
        info.name = query.value(0).toString();
        info.declaredType = query.value(1).toString();
        info.notNull = query.value(2).toInt() != 0;
        info.primaryKey = query.value(3).toInt() != 0;
        keyColumns += info.primaryKey ? 1 : 0;
        columns << info;
    }
    if (columns.isEmpty())
        raiseDatabaseError(QStringLiteral("Таблица \"%1\" не найдена").arg(table));
    // Types are resolved only after all rows are read, because a key counts as single-column only
    // when exactly one column has pk set. With a two-column key, both columns pass false.
    for (auto& info : columns)
        info.type = columnTypeFromDeclared(info.declaredType, info.primaryKey && keyColumns == 1);
    return columns;
}

// The product base layout: the record-number column first, with both trailing flags set, then 18
// data columns. Text columns are sized 50 or 255.
QList<ColumnDefinition> productBaseColumns() {
    auto text = [](int size) { return ColumnType{ColumnKind::Text, size}; };
    const ColumnType date{ColumnKind::Date, 0};
    return {
        {RecordNoField, {ColumnKind::AutoNumber, 0}, true, true},
        {QStringLiteral("Дата"), date},
        {QStringLiteral("КФ"), {ColumnKind::LongBinary, 0}},
        {QStringLiteral("Улица"), text(255)},
        {QStringLiteral("Дом"), text(50)},
        {QStringLiteral("Подъезд"), text(50)},
        {QStringLiteral("Примечание"), text(255)},
        {QStringLiteral("Заказчик"), text(255)},
        {QStringLiteral("Организация"), text(255)},
        {QStringLiteral("Менеджер"), text(255)},
        {QStringLiteral("Договор"), text(50)},
        {QStringLiteral("Стоимость"), {ColumnKind::Money, 0}},
        {QStringLiteral("Монтажник"), text(255)},
        {QStringLiteral("Дата сдачи объекта"), date},
        {QStringLiteral("Гарантия(месяцы)"), {ColumnKind::Integer, 0}},
        {QStringLiteral("Дата окончания обслуживания"), date},
        {QStringLiteral("Модель"), text(50)},
        {QStringLiteral("Серийный номер"), text(50)},
        {QStringLiteral("Прошивка"), text(50)},
    };
}

// Every name here is one of the columns in productBaseColumns.
QStringList productBaseIndexedColumns() {
    return {QStringLiteral("Дата"),     QStringLiteral("Улица"),  QStringLiteral("Дом"),
            QStringLiteral("Заказчик"), QStringLiteral("Модель"), QStringLiteral("Серийный номер")};
}

// The key table holds a 16-character key text, a plain integer record number that is not
// auto-numbered here, and an integer call code.
QList<ColumnDefinition> keyTableColumns() {
    return {
        {QStringLiteral("Ключ"), {ColumnKind::Text, 16}},
        {RecordNoField, {ColumnKind::Integer, 0}},
        {QStringLiteral("Код вызова"), {ColumnKind::Integer, 0}},
    };
}

} // namespace tkm
