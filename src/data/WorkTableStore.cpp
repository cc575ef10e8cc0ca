/*
 * Runs the statements behind the work-table calls over a SiteConnection: dropping and emptying
 * tables, creating them through the engine, appending rows with one prepared insert, reading a
 * whole table ordered by record key, and updating one cell or one column. Table and column names
 * are quoted through the connection's dialect, while the record-key column comes as text from the
 * engine. WorkTablesTransaction wraps a load: its constructor begins a transaction and commit()
 * ends it. Its destructor rolls back a transaction that was never committed, so an exception
 * between the two undoes the load.
 */
#include "data/WorkTableStore.h"

#include "data/DataErrors.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"

#include <QSqlQuery>

namespace tkm {

namespace {

// Runs one statement and swallows any std::exception it raises, so each later step of the tidy-up
// still runs.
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
    // Statements that may fail have no place in a transaction: a missing table is asked for.
    data.executeSql(QStringLiteral("DROP TABLE IF EXISTS ") + dialect.temporaryTable(RoomsTable));
    data.executeSql(dialect.deleteAll(KeysTable));
    data.executeSql(dialect.deleteAll(AdditionKeysTable));
}

void tidyWorkTables(SiteConnection& data) {
    const auto& dialect = data.dialect();
    // Each statement is guarded on its own, so a failing drop does not keep the two key tables
    // from being emptied.
    ignoreFailure(data,
                  QStringLiteral("DROP TABLE IF EXISTS ") + dialect.temporaryTable(RoomsTable));
    ignoreFailure(data, dialect.deleteAll(KeysTable));
    ignoreFailure(data, dialect.deleteAll(AdditionKeysTable));
}

void createWorkTable(SiteConnection& data, const QString& table,
                     const QList<ColumnDefinition>& columns) {
    data.engineForChange().createWorkTable(table, columns);
}

WorkTablesTransaction::WorkTablesTransaction(SiteConnection& data) : data_(data) {
    // Only the connection's own tables change: nothing shared is reserved meanwhile.
    data_.engineForChange().begin(false);
}

// A transaction left open is rolled back here, for example when the load raised before reaching
// commit().
WorkTablesTransaction::~WorkTablesTransaction() {
    if (open_)
        data_.engine().rollback();
}

void WorkTablesTransaction::commit() {
    // Cleared before the engine commits, so when the commit raises, the destructor does not roll
    // back afterwards.
    open_ = false;
    data_.engine().commit();
}

void appendWorkTableRows(SiteConnection& data, const QString& table, int columnCount,
                         const std::vector<QVariantList>& rows) {
    data.requireIdle();
    const auto& dialect = data.dialect();
    QStringList names;
    // The insert names the table's first columnCount columns in table order, never more than the
    // table has: columnCount 5 against a 3-column table gives three names and "?,?,?".
    const auto columns = data.engine().columns(table);
    for (int c = 0; c < columnCount && c < columns.size(); ++c)
        names << columns[c].name;
    const QStringList marks(names.size(), QStringLiteral("?"));
    QSqlQuery insert(data.database());
    // Prepared before the loop, so a table that cannot take the insert fails even when rows is
    // empty.
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(dialect.quote(table), dialect.quotedList(names),
                                 marks.join(QLatin1Char(',')))))
        raiseDatabaseError(insert);
    for (const auto& values : rows) {
        // Values bind by position, so each row's values must follow the table's column order;
        // values past names.size() are not used.
        for (int c = 0; c < names.size(); ++c)
            insert.bindValue(c, values[c]);
        if (!insert.exec())
            raiseDatabaseError(insert);
    }
}

WorkTableContents readWorkTable(SiteConnection& data, const QString& table) {
    data.requireIdle();
    SiteEngine& engine = data.engine();
    WorkTableContents contents;
    contents.columns = engine.columns(table);
    QStringList names;
    for (const auto& column : contents.columns)
        names << column.name;
    // The record key is selected first and sorted on, so query column 0 is the key and column c +
    // 1 is table column c.
    const QString key = engine.recordKey(table);
    auto query =
        engine.query(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                         .arg(key, data.dialect().quotedList(names), data.dialect().quote(table)));
    while (query.next()) {
        contents.keys.push_back(query.value(0).toLongLong());
        QVariantList row;
        row.reserve(contents.columns.size());
        for (int c = 0; c < contents.columns.size(); ++c)
            row.push_back(engine.held(query.value(c + 1), contents.columns[c].type.kind));
        contents.rows.push_back(std::move(row));
    }
    return contents;
}

void writeWorkTableCell(SiteConnection& data, const QString& table, const QString& column,
                        qint64 key, const QVariant& value) {
    const auto& dialect = data.dialect();
    // Bound in placeholder order: value for the SET, then key for the WHERE.
    data.executeSql(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
            .arg(dialect.quote(table), dialect.quote(column), data.engine().recordKey(table)),
        {}, {value, key});
}

void fillWorkTableColumn(SiteConnection& data, const QString& table, const QString& column,
                         const QVariant& value) {
    const auto& dialect = data.dialect();
    // The same statement without a WHERE, so every row changes; here executeSql also gets
    // processPendingEvents, which writeWorkTableCell does not pass.
    data.executeSql(
        QStringLiteral("UPDATE %1 SET %2 = ?").arg(dialect.quote(table), dialect.quote(column)),
        processPendingEvents, {value});
}

} // namespace tkm
