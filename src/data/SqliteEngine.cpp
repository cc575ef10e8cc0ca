#include "data/SqliteEngine.h"

#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SchemaEditing.h"
#include "data/SiteDatabase.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>

#include <sqlite3.h>

namespace tkm {

namespace {

// Engine steps between two idle calls: often enough for smooth repaints, rare enough to cost
// nothing measurable.
constexpr int ProgressSteps = 20000;

// Reaches the raw sqlite3 handle behind the Qt driver; for a handle of any other type name it
// returns null, and execute then runs without a progress handler.
sqlite3* engineHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.data());
    return nullptr;
}

// SQLite calls this every ProgressSteps virtual machine steps, with the caller's IdleCallback as
// context; returning 0 lets the statement go on, while a nonzero value would interrupt it.
int onProgress(void* context) {
    try {
        (*static_cast<const IdleCallback*>(context))();
    } catch (...) {
        // An idle callback must not abort the statement; its failure is its own business.
    }
    return 0;
}

// The name under which a table's rowid can be selected: SQLite offers three aliases, and a
// real column of the same name hides one of them.
QString rowidAlias(const QList<ColumnInfo>& columns) {
    // The aliases are tried in order, compared without case: a table with a real column "RowID"
    // gets "_rowid_". When all three are taken, the empty name means no selectable record key.
    for (const auto* candidate : {"rowid", "_rowid_", "oid"}) {
        QString name = QString::fromLatin1(candidate);
        bool taken = false;
        for (const auto& column : columns)
            taken = taken || column.name.compare(name, Qt::CaseInsensitive) == 0;
        if (!taken)
            return name;
    }
    return {};
}

} // namespace

SqliteEngine::SqliteEngine(QSqlDatabase db) : SiteEngine(std::make_unique<SqliteDialect>(), db) {}

std::unique_ptr<SqliteEngine> SqliteEngine::open(const QString& path, const QString& connectionName,
                                                 bool mayCreate) {
    // The file is classified before any connection is made, so a Jet file or any other file is
    // refused with its own message.
    switch (probeDatabaseFile(path)) {
    case DatabaseFileKind::Missing:
        if (mayCreate)
            break;
        raiseAppError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(path));
    case DatabaseFileKind::Unreadable:
        raiseAppError(QStringLiteral("Нет доступа к файлу базы данных \"%1\": %2")
                          .arg(path, unreadableReason(path)));
    case DatabaseFileKind::Jet:
        raiseAppError(
            QStringLiteral("Файл \"%1\" — база данных Jet. Её нужно сначала преобразовать "
                           "в базу SQLite командой: armctl db convert \"%1\" НОВАЯ_ПАПКА")
                .arg(path));
    case DatabaseFileKind::Other:
        // An empty file probes as Other; with mayCreate it is taken as a new database.
        if (QFileInfo(path).size() == 0 && mayCreate)
            break;
        raiseAppError(QStringLiteral("Файл \"%1\" не является базой данных SQLite").arg(path));
    case DatabaseFileKind::Sqlite:
        break;
    }
    // Measured before opening, so a missing or zero-byte file counts as new and gets the vacuum
    // mode set below.
    const bool created = !QFileInfo::exists(path) || QFileInfo(path).size() == 0;
    std::unique_ptr<SqliteEngine> engine(
        new SqliteEngine(openSqliteFile(path, connectionName, mayCreate)));
    if (created) {
        // Pointer-map pages let the engine step over the overflow pages of an image when it
        // reads the columns stored after it; only possible before the first table.
        engine->execute(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    }
    // Readers do not block writers in this mode: a grid left half read in one process does
    // not hold up a save in another. A file the mode cannot be set on is used as it is.
    engine->attempt([&] { engine->query(QStringLiteral("PRAGMA journal_mode = WAL")); });
    return engine;
}

void SqliteEngine::enforceReferences() {
    // SQLite checks references only on a connection where this is set, and it is off by default.
    execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

qint64 SqliteEngine::execute(const QString& statement, const QVariantList& values,
                             const IdleCallback& idle) {
    // A statement that changes the catalogue drops the cached one before running, so later table
    // and column lookups ask the engine again.
    if (changesCatalogue(statement))
        forgetCatalogue();
    // The handler is hooked only when there is an idle callback and the raw handle is reachable;
    // the callback's address is the context, so it must stay alive for the whole statement, which
    // the reference parameter ensures.
    sqlite3* handle = idle ? engineHandle(database()) : nullptr;
    if (handle)
        sqlite3_progress_handler(handle, ProgressSteps, onProgress,
                                 const_cast<IdleCallback*>(&idle));
    // The guard removes the handler on every exit, including a raise from runQuery, so no later
    // statement calls a callback that is gone.
    const auto removeHandler = qScopeGuard([handle] {
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    });
    return runQuery(database(), statement, values).numRowsAffected();
}

QString SqliteEngine::beginStatement(bool shared) const {
    // BEGIN IMMEDIATE takes the write lock at once, so a shared transaction fails at its start
    // rather than at its first write while another process is writing; plain BEGIN defers locking.
    return shared ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QStringList SqliteEngine::tableNames() {
    return tkm::tableNames(database());
}

QList<ColumnInfo> SqliteEngine::columns(const QString& table) {
    return tableColumns(database(), table);
}

QList<TableReference> SqliteEngine::references(const QString& table) {
    // One row comes per column of each reference, ordered by id then seq, so the columns of a
    // multi-column reference arrive together and in order.
    auto rows = query(QStringLiteral("SELECT id, \"table\", \"from\", \"to\", on_update, "
                                     "on_delete FROM pragma_foreign_key_list(?) ORDER BY id, seq"),
                      {table});
    QList<TableReference> found;
    int lastId = -1;
    while (rows.next()) {
        // A new id starts a new TableReference; further rows with the same id append their column
        // pair to it.
        if (rows.value(0).toInt() != lastId) {
            lastId = rows.value(0).toInt();
            auto action = [](const QString& text) {
                // NO ACTION is SQLite's default and is kept as an empty action, which createTable
                // leaves out of the ON UPDATE and ON DELETE clauses.
                return text == QLatin1String("NO ACTION") ? QString() : text;
            };
            found << TableReference{{},
                                    rows.value(1).toString(),
                                    {},
                                    action(rows.value(4).toString()),
                                    action(rows.value(5).toString())};
        }
        found.last().columns << rows.value(2).toString();
        found.last().parentColumns << rows.value(3).toString();
    }
    // A reference to the parent's key names the key's columns, as the catalogue of any
    // engine does.
    for (auto& reference : found) {
        // A reference that names only the parent table reports an empty "to" column; it is given
        // the parent's primary-key columns in column order.
        if (!reference.parentColumns.contains(QString()))
            continue;
        reference.parentColumns.clear();
        for (const auto& column : columns(reference.parent))
            if (column.primaryKey)
                reference.parentColumns << column.name;
    }
    return found;
}

QList<TableIndex> SqliteEngine::indexes(const QString& table) {
    QList<TableIndex> found;
    auto list = query(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE "
                                     "origin IN ('c', 'u') AND partial = 0 ORDER BY seq DESC"),
                      {table});
    while (list.next())
        found << TableIndex{list.value(0).toString(), {}, list.value(1).toInt() != 0};
    for (auto& index : found) {
        auto columns = query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                             {index.name});
        while (columns.next())
            index.columns << columns.value(0).toString();
    }
    // Indexes over expressions have no column names; they are not carried.
    found.removeIf([](const TableIndex& index) {
        return index.columns.isEmpty() || index.columns.contains(QString());
    });
    return found;
}

qint64 SqliteEngine::lastAutoNumber(const QString& table) {
    // sqlite_sequence exists only once some AUTOINCREMENT table has been created; without it no
    // number has been given out, so the answer is 0, as it also is for a table with no row in it.
    if (queryValue(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = "
                                  "'sqlite_sequence'"))
            .toInt() == 0)
        return 0;
    return queryValue(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table})
        .toLongLong();
}

QStringList SqliteEngine::referencingTables(const QString& table) {
    return tkm::referencingTables(database(), table);
}

QString SqliteEngine::findRecordKey(const QString& table) {
    const QString sql =
        queryValue(QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'table' AND "
                                  "name = ?"),
                   {table})
            .toString();
    // Simplified and upper-cased, so WITHOUT ROWID is found whatever its spacing or case; such a
    // table has no rowid, and the empty name means no record key.
    if (sql.simplified().toUpper().contains(QLatin1String("WITHOUT ROWID")))
        return {};
    return rowidAlias(columns(table));
}

qint64 SqliteEngine::insertRecord(const QString& table, const QStringList& fields,
                                  const QVariantList& values) {
    const auto& quote = dialect();
    QString statement;
    if (fields.isEmpty()) {
        // With no fields every column takes its default; otherwise there is one ? per field, so
        // fields a and b give ("a", "b") VALUES (?,?).
        statement = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quote.quote(table));
    } else {
        const QStringList marks(fields.size(), QStringLiteral("?"));
        statement =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quote.quote(table), quote.quotedList(fields), marks.join(QLatin1Char(',')));
    }
    execute(statement, values);
    // last_insert_rowid belongs to this connection, so an insert by another process does not
    // change the rowid returned here.
    return queryValue(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

void SqliteEngine::forEachRow(const QString& table, const QStringList& fields,
                              const RowCallback& row) {
    // With no record key the query selects a constant 0 and sets no order, so every row is
    // reported under key 0.
    const QString key = recordKey(table);
    QSqlQuery rows(database());
    // A forward-only read steps through the file without keeping what it has read.
    rows.setForwardOnly(true);
    const QString statement =
        QStringLiteral("SELECT %1, %2 FROM %3%4")
            .arg(key.isEmpty() ? QStringLiteral("0") : key, dialect().quotedList(fields),
                 dialect().quote(table),
                 key.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + key);
    if (!rows.exec(statement))
        raiseDatabaseError(rows);
    QVariantList values;
    while (rows.next()) {
        // The callback gets the key from column 0 and the fields from column 1 on, in the order of
        // `fields`.
        values.resize(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            values[i] = rows.value(int(i) + 1);
        row(rows.value(0).toLongLong(), values);
    }
}

void SqliteEngine::createTable(const TableDefinition& table) {
    const auto& d = dialect();
    QStringList parts;
    for (const auto& column : table.columns) {
        const ColumnType type = createdType(table, column);
        // A key of one column is declared inline, so an autonumber key gets the dialect's
        // AUTOINCREMENT suffix; a key of several columns becomes a table constraint after the
        // columns.
        const bool onlyKey = table.key.size() == 1 && column.primaryKey;
        QString text = d.quote(column.name) + QLatin1Char(' ') + d.declaredType(type);
        if (onlyKey)
            text += type.kind == ColumnKind::AutoNumber ? d.autoNumberKey()
                                                        : QStringLiteral(" PRIMARY KEY");
        // The autonumber column gets no NOT NULL, since it carries the key suffix instead.
        if (column.notNull && type.kind != ColumnKind::AutoNumber)
            text += QStringLiteral(" NOT NULL");
        parts << text;
    }
    if (table.key.size() > 1)
        parts << QStringLiteral("PRIMARY KEY (") + d.quotedList(table.key) + QLatin1Char(')');
    // The engine takes references only with the table; they are checked when used.
    for (const auto& reference : table.references) {
        QString text = QStringLiteral("FOREIGN KEY (") + d.quotedList(reference.columns) +
                       QStringLiteral(") REFERENCES ") + d.quote(reference.parent);
        // Without parent columns the reference points at the parent's primary key.
        if (!reference.parentColumns.isEmpty())
            text += QStringLiteral(" (") + d.quotedList(reference.parentColumns) + QLatin1Char(')');
        if (!reference.onUpdate.isEmpty())
            text += QStringLiteral(" ON UPDATE ") + reference.onUpdate;
        if (!reference.onDelete.isEmpty())
            text += QStringLiteral(" ON DELETE ") + reference.onDelete;
        parts << text;
    }
    execute(QStringLiteral("CREATE TABLE ") + d.quote(table.name) + QStringLiteral(" (") +
            parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

void SqliteEngine::completeTable(const TableDefinition& table) {
    const auto& d = dialect();
    for (const auto& index : table.indexes)
        execute(d.createIndex(index.name, table.name, index.columns, index.unique));
    bool counts = false;
    // Only a table with an autonumber column and a key of one column counts; createTable gave that
    // key AUTOINCREMENT, so keepAutoNumberPast has a sequence to raise.
    for (const auto& column : table.columns)
        counts = counts || (column.type.kind == ColumnKind::AutoNumber && table.key.size() == 1);
    if (!counts)
        return;
    // Numbers once given out are not given again.
    keepAutoNumberPast(database(), d, table.name, table.lastAutoNumber);
}

// The schema changes below run on the connection itself, not through execute: what was learnt
// from the catalogue is forgotten when they end, done or not.
auto SqliteEngine::forgettingCatalogue() {
    return qScopeGuard([this] { forgetCatalogue(); });
}

void SqliteEngine::createDetailTable(const QString& name, const QString& parent) {
    // The guard is declared before the call, so the catalogue is forgotten even when the helper
    // raises.
    const auto forget = forgettingCatalogue();
    tkm::createDetailTable(database(), dialect(), name, parent);
}

void SqliteEngine::dropTable(const QString& table) {
    const auto forget = forgettingCatalogue();
    tkm::dropTable(database(), dialect(), table);
}

void SqliteEngine::dropTables(const QStringList& tables) {
    for (const auto& table : tables)
        execute(dialect().dropTable(table));
}

void SqliteEngine::addColumn(const QString& table, const ColumnDefinition& column) {
    const auto forget = forgettingCatalogue();
    tkm::addColumn(database(), dialect(), table, column);
}

void SqliteEngine::removeColumn(const QString& table, const QString& column) {
    const auto forget = forgettingCatalogue();
    // The key check runs before the helper, so a key column is refused before the table is
    // touched.
    refuseKeyColumnDrop(table, column);
    tkm::removeColumn(database(), dialect(), table, column);
}

void SqliteEngine::changeColumn(const QString& table, const ColumnDefinition& column) {
    const auto forget = forgettingCatalogue();
    tkm::changeColumn(database(), dialect(), table, column);
}

void SqliteEngine::createWorkTable(const QString& table, const QList<ColumnDefinition>& columns) {
    // The temp-qualified drop clears an earlier work table of this connection without touching a
    // shared table of the same name; the work table is then created afresh.
    execute(QStringLiteral("DROP TABLE IF EXISTS ") + dialect().temporaryTable(table));
    execute(dialect().createTemporaryTable(table, columns));
}

} // namespace tkm
