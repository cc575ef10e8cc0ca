#include "data/WorkTableStore.h"

#include "data/DataErrors.h"
#include "data/SiteConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tkm {

namespace {

void ignoreFailure(SiteConnection& data, const QString& statement) {
    try {
        data.executeSql(statement);
    } catch (const std::exception&) {
        // Tidy-up: the next load does the same again.
    }
}

} // namespace

void resetWorkTables(SiteConnection& data) {
    const auto& dialect = data.dialect();
    ignoreFailure(data, dialect.dropTable(RoomsTable));
    data.executeSql(dialect.deleteAll(KeysTable));
    data.executeSql(dialect.deleteAll(AdditionKeysTable));
}

void tidyWorkTables(SiteConnection& data) {
    const auto& dialect = data.dialect();
    ignoreFailure(data, dialect.dropTable(RoomsTable));
    ignoreFailure(data, dialect.deleteAll(KeysTable));
    ignoreFailure(data, dialect.deleteAll(AdditionKeysTable));
}

void createWorkTable(SiteConnection& data, const QString& table,
                     const QList<ColumnDefinition>& columns) {
    data.executeSql(data.dialect().createTable(table, columns));
}

WorkTablesTransaction::WorkTablesTransaction(SiteConnection& data) : data_(data) {
    data_.requireIdle();
    QSqlDatabase db = data_.database();
    if (!db.transaction())
        raiseDatabaseError(db.lastError());
}

WorkTablesTransaction::~WorkTablesTransaction() {
    if (open_)
        data_.database().rollback();
}

void WorkTablesTransaction::commit() {
    QSqlDatabase db = data_.database();
    if (!db.commit())
        raiseDatabaseError(db.lastError());
    open_ = false;
}

void appendWorkTableRows(SiteConnection& data, const QString& table, int columnCount,
                         const std::vector<QVariantList>& rows) {
    data.requireIdle();
    QStringList marks;
    for (int c = 0; c < columnCount; ++c)
        marks << QStringLiteral("?");
    QSqlQuery insert(data.database());
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                            .arg(data.dialect().quote(table), marks.join(QLatin1Char(',')))))
        raiseDatabaseError(insert);
    for (const auto& values : rows) {
        for (int c = 0; c < columnCount; ++c)
            insert.bindValue(c, values[c]);
        if (!insert.exec())
            raiseDatabaseError(insert);
    }
}

WorkTableContents readWorkTable(SiteConnection& data, const QString& table) {
    data.requireIdle();
    WorkTableContents contents;
    contents.columns = tableColumns(data.database(), table);
    QSqlQuery query(data.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid")
                        .arg(data.dialect().quote(table))))
        raiseDatabaseError(query);
    while (query.next()) {
        contents.keys.push_back(query.value(0).toLongLong());
        QVariantList row;
        row.reserve(contents.columns.size());
        for (int c = 0; c < contents.columns.size(); ++c)
            row.push_back(query.value(c + 1));
        contents.rows.push_back(std::move(row));
    }
    return contents;
}

void writeWorkTableCell(SiteConnection& data, const QString& table, const QString& column,
                        qint64 key, const QVariant& value) {
    const auto& dialect = data.dialect();
    data.executeSql(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                        .arg(dialect.quote(table), dialect.quote(column)),
                    {}, {value, key});
}

void fillWorkTableColumn(SiteConnection& data, const QString& table, const QString& column,
                         const QVariant& value) {
    const auto& dialect = data.dialect();
    data.executeSql(
        QStringLiteral("UPDATE %1 SET %2 = ?").arg(dialect.quote(table), dialect.quote(column)),
        processPendingEvents, {value});
}

} // namespace tkm
