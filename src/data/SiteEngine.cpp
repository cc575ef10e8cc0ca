/*
 * Engine-independent part of SiteEngine: statement helpers, transaction bookkeeping, catalogue
 * caches and record access by key, all built on the subclass's execute, catalogue methods and
 * dialect. open picks PostgresEngine for a server link and SqliteEngine otherwise. inTransaction_
 * and savepoints_ track the transaction; commit and rollback reset both, and attempt nests
 * numbered savepoints inside an open transaction. recordKeys_ and knownTables_ cache catalogue
 * answers until forgetCatalogue clears them. Record statements bind values in order: new values,
 * then the record key, then one sameAsValue test per field for conditional writes.
 */
#include "data/SiteEngine.h"

#include "data/DataErrors.h"
#include "data/DataLink.h"
#include "data/PostgresEngine.h"
#include "data/SqliteEngine.h"

#include <algorithm>

namespace tkm {

SiteEngine::SiteEngine(std::unique_ptr<SqlDialect> dialect, QSqlDatabase db)
    : dialect_(std::move(dialect)), db_(db) {}

SiteEngine::~SiteEngine() {
    // The name is read first because it is gone once db_ is reset; db_ is reset before
    // removeDatabase so this object holds no copy of the connection, and an invalid handle with an
    // empty name skips the removal.
    const QString name = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<SiteEngine> SiteEngine::open(const DataLink& link, const QString& connectionName,
                                             bool mayCreate) {
    if (link.isServer())
        return PostgresEngine::open(link, connectionName);
    return SqliteEngine::open(link.databasePath, connectionName, mayCreate);
}

QSqlQuery SiteEngine::query(const QString& statement, const QVariantList& values) const {
    QSqlQuery result(db_);
    // Without values the statement runs directly; with values it is prepared and each value bound
    // to the next '?'. The returned query stands before its first row.
    if (values.isEmpty()) {
        if (!result.exec(statement))
            raiseDatabaseError(result);
        return result;
    }
    if (!result.prepare(statement))
        raiseDatabaseError(result);
    for (const auto& value : values)
        result.addBindValue(value);
    if (!result.exec())
        raiseDatabaseError(result);
    return result;
}

QVariant SiteEngine::queryValue(const QString& statement, const QVariantList& values) const {
    auto result = query(statement, values);
    // A null result stands both for no row and for a null first value.
    return result.next() ? result.value(0) : QVariant();
}

// The base returns the value unchanged; an engine that stores dates or GUIDs otherwise overrides
// this.
QVariant SiteEngine::held(const QVariant& value, ColumnKind) const {
    return value;
}

void SiteEngine::begin(bool shared) {
    // Nesting is refused here; attempt gives nested undo through savepoints instead.
    if (inTransaction_)
        raiseAppError(QStringLiteral("Транзакция уже начата"));
    execute(beginStatement(shared));
    // The flag is set only after BEGIN succeeded, so a failing BEGIN leaves the engine outside a
    // transaction.
    inTransaction_ = true;
}

void SiteEngine::commit() {
    try {
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT is rolled back, which resets the flags, and the original error is raised
        // again.
        rollback();
        throw;
    }
    inTransaction_ = false;
    savepoints_ = 0;
}

void SiteEngine::rollback() {
    // The state is cleared before the statement, so the engine counts as outside a transaction
    // even when ROLLBACK raises.
    inTransaction_ = false;
    savepoints_ = 0;
    try {
        execute(QStringLiteral("ROLLBACK"));
    } catch (const DatabaseError&) {
        // The engine may have rolled back on its own already.
    }
}

void SiteEngine::inOwnTransaction(bool shared, const std::function<void()>& body) {
    // begin stays outside the try: when it fails there is nothing to roll back. When commit fails
    // it has already rolled back, and the second rollback here swallows any DatabaseError its
    // ROLLBACK raises.
    begin(shared);
    try {
        body();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

bool SiteEngine::attempt(const std::function<void()>& body) {
    // Outside a transaction no savepoint is made; exceptions other than AppError are not caught
    // and pass on.
    if (!inTransaction_) {
        try {
            body();
            return true;
        } catch (const AppError&) {
            return false;
        }
    }
    // A failed statement spoils a whole transaction on some engines: a savepoint keeps the
    // failure to itself.
    const QString savepoint = QStringLiteral("attempt_%1").arg(++savepoints_);
    execute(QStringLiteral("SAVEPOINT ") + savepoint);
    try {
        body();
    } catch (const AppError&) {
        // ROLLBACK TO keeps the savepoint alive, so it is released afterwards.
        execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        --savepoints_;
        return false;
    }
    execute(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
    --savepoints_;
    return true;
}

bool SiteEngine::hasTable(const QString& table) {
    // Only a table found is remembered: one made elsewhere meanwhile is found on the next ask.
    const QString folded = table.toCaseFolded();
    if (knownTables_.contains(folded))
        return true;
    // tableNames lists only shared tables, so a temporary work table is never found here.
    for (const auto& name : tableNames())
        if (name.compare(table, Qt::CaseInsensitive) == 0) {
            knownTables_.insert(folded);
            return true;
        }
    return false;
}

TableDefinition SiteEngine::tableDefinition(const QString& table) {
    TableDefinition definition;
    definition.name = table;
    definition.columns = columns(table);
    // The key collects every column flagged primaryKey, in field order.
    for (const auto& column : definition.columns)
        if (column.primaryKey)
            definition.key << column.name;
    definition.references = references(table);
    definition.indexes = indexes(table);
    definition.lastAutoNumber = lastAutoNumber(table);
    return definition;
}

QString SiteEngine::recordKey(const QString& table) {
    // Unlike hasTable, an empty answer is cached too: a table without a key stays keyless until
    // forgetCatalogue.
    if (const auto known = recordKeys_.constFind(table); known != recordKeys_.constEnd())
        return *known;
    return *recordKeys_.insert(table, findRecordKey(table));
}

bool SiteEngine::changesCatalogue(const QString& statement) {
    // Leading spaces count within the ten characters: "  drop table x" gives "  drop tab", then
    // "DROP TAB", which matches. "ROLLBACK TO SAVEPOINT" matches as well.
    const QString head = statement.left(10).trimmed().toUpper();
    for (const char* word : {"CREATE", "DROP", "ALTER", "ROLLBACK"})
        if (head.startsWith(QLatin1String(word)))
            return true;
    return false;
}

QString SiteEngine::requireRecordKey(const QString& table) {
    QString key = recordKey(table);
    if (key.isEmpty())
        raiseAppError(QStringLiteral("У записей таблицы \"%1\" нет ключа").arg(table));
    return key;
}

QVariant SiteEngine::readField(const QString& table, const QString& field, qint64 key) {
    // Field and table are quoted, while the key is a select expression inserted as it is; the key
    // value is bound.
    auto result =
        query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                  .arg(dialect_->quote(field), dialect_->quote(table), requireRecordKey(table)),
              {key});
    if (!result.next())
        raiseAppError(QStringLiteral("Запись не найдена"));
    return result.value(0);
}

bool SiteEngine::writeField(const QString& table, const QString& field, qint64 key,
                            const QVariant& value, const std::optional<QVariant>& expected) {
    const QString quoted = dialect_->quote(field);
    QString statement = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                            .arg(dialect_->quote(table), quoted, requireRecordKey(table));
    QVariantList values{value, key};
    // The expected value is bound last, after value and key; a false result means the record is
    // gone or the field holds something else, without saying which.
    if (expected) {
        statement += QStringLiteral(" AND ") + dialect_->sameAsValue(quoted);
        values << *expected;
    }
    return execute(statement, values) > 0;
}

bool SiteEngine::updateRecord(const QString& table, qint64 key, const QStringList& fields,
                              const QVariantList& values,
                              const std::optional<QVariantList>& originals) {
    QStringList assignments;
    for (const auto& field : fields)
        assignments << dialect_->quote(field) + QStringLiteral(" = ?");
    QString statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(dialect_->quote(table), assignments.join(QStringLiteral(", ")),
                                 requireRecordKey(table));
    // Bound order is the new values, then the key, then each original; QList::value gives a null
    // for an original missing from a shorter list.
    QVariantList bound = values;
    bound << key;
    if (originals) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            statement +=
                QStringLiteral(" AND ") + dialect_->sameAsValue(dialect_->quote(fields[i]));
            bound << originals->value(i);
        }
    }
    return execute(statement, bound) > 0;
}

bool SiteEngine::deleteRecord(const QString& table, qint64 key) {
    return execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                       .arg(dialect_->quote(table), requireRecordKey(table)),
                   {key}) > 0;
}

ColumnType SiteEngine::createdType(const TableDefinition& table, const ColumnInfo& column) {
    // For a table keyed on ("A", "B") with autonumber "A", or an autonumber outside the key, the
    // column is made a plain Integer; only a single-column autonumber key keeps its kind.
    if (column.type.kind == ColumnKind::AutoNumber && !(table.key.size() == 1 && column.primaryKey))
        return {ColumnKind::Integer, 0};
    return column.type;
}

void SiteEngine::refuseKeyColumnDrop(const QString& table, const QString& column) {
    const auto same = [&](const QString& name) {
        return name.compare(column, Qt::CaseInsensitive) == 0;
    };
    // Three checks in turn: the table's own key, the table's references to other tables, and
    // references to this column from other tables.
    for (const auto& info : columns(table))
        if (info.primaryKey && same(info.name))
            raiseAppError(QStringLiteral("Колонку \"%1\" нельзя удалить: это ключ таблицы "
                                         "\"%2\", по нему различаются её записи")
                              .arg(column, table));
    for (const auto& reference : references(table))
        if (std::any_of(reference.columns.begin(), reference.columns.end(), same))
            raiseAppError(QStringLiteral("Колонку \"%1\" нельзя удалить: ею записи таблицы "
                                         "\"%2\" ссылаются на записи таблицы \"%3\"")
                              .arg(column, table, reference.parent));
    // A reference to the table's key was refused above, with the key.
    for (const auto& other : referencingTables(table))
        for (const auto& reference : references(other))
            if (reference.parent.compare(table, Qt::CaseInsensitive) == 0 &&
                std::any_of(reference.parentColumns.begin(), reference.parentColumns.end(), same))
                raiseAppError(QStringLiteral("Колонку \"%1\" нельзя удалить: на неё ссылается "
                                             "таблица \"%2\"")
                                  .arg(column, other));
}

bool SiteEngine::recordExists(const QString& table, qint64 key) {
    // The record exists when the query gives a row.
    return query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                     .arg(dialect_->quote(table), requireRecordKey(table)),
                 {key})
        .next();
}

} // namespace tkm
