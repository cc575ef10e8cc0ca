#pragma once
// SiteEngine: one site database behind one interface. Everything above the data layer
// reaches the database through the site connection and this interface; SqliteEngine and
// PostgresEngine implement it, and one contract test suite runs against both.
//
//  - Records are named by their record key: SQLite's rowid; on PostgreSQL the table's only
//    integer key column (or the hidden row number of the editor's work tables).
//  - Blob fields are read, written and cleared by key. A write may name what the field must
//    still hold, and an update of a record what its changed fields held when they were read:
//    a record changed or deleted elsewhere is then left alone and the write says so.
//  - The catalogue lists tables and their columns with the Jet kinds, keys, references and
//    indexes; schema changes create and drop tables and add, drop and change columns, each
//    completing or leaving the database as it was.
//  - Statements run one at a time; a long one calls its idle callback while it runs.
//  - The editor's work tables are the connection's own temporary tables.

#include "data/SqlDialect.h"
#include "data/TableDefinition.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace tkm {

struct DataLink;

enum class EngineKind { Sqlite, Postgres };

using IdleCallback = std::function<void()>;
// One row read by forEachRow: its record key (0 without one) and the values asked for.
using RowCallback = std::function<void(qint64 key, const QVariantList& values)>;

class SiteEngine {
  public:
    virtual ~SiteEngine();
    SiteEngine(const SiteEngine&) = delete;
    SiteEngine& operator=(const SiteEngine&) = delete;

    // The engine for the database a data link names, connected under `connectionName`.
    // Raises AppError with a message for the user when the database cannot be reached.
    // `mayCreate`: a missing SQLite file is created (a server database must exist).
    static std::unique_ptr<SiteEngine> open(const DataLink& link, const QString& connectionName,
                                            bool mayCreate = false);

    virtual EngineKind kind() const = 0;
    const SqlDialect& dialect() const { return *dialect_; }
    // The Qt connection, for the data layer's own statements.
    QSqlDatabase database() const { return db_; }
    bool isOpen() const { return db_.isValid() && db_.isOpen(); }

    // --- Statements

    // Runs one statement with `values` bound to its '?' placeholders in order and returns how
    // many rows it changed. `idle` is called while a statement runs longer than a moment; it
    // must not use this connection. Raises DatabaseError with the engine's text.
    virtual qint64 execute(const QString& statement, const QVariantList& values = {},
                           const IdleCallback& idle = {}) = 0;
    // Runs a query whose whole (small) result is then read from the returned object.
    QSqlQuery query(const QString& statement, const QVariantList& values = {}) const;
    // The first column of the first row (null when there is none).
    QVariant queryValue(const QString& statement, const QVariantList& values = {}) const;
    // A value read from a column of `kind` as this system holds it everywhere: dates as ISO
    // text ("2024-03-01", "2024-03-01 10:20:30"), GUIDs as "{XXXXXXXX-...}".
    virtual QVariant held(const QVariant& value, ColumnKind kind) const;
    // Whether a read may stay open while other statements run on the connection. Without
    // this, the grid reads its records a page at a time.
    virtual bool keepsReadsOpen() const = 0;
    // Makes the engine refuse a write that would leave a record referring to no record. A
    // server always does; the embedded engine does only when asked, per connection.
    virtual void enforceReferences() {}

    // --- Transactions

    // Starts a transaction. `shared`: it writes the shared tables, and the engine reserves
    // them at once (a transaction over the connection's own tables reserves nothing).
    virtual void begin(bool shared);
    void commit();
    void rollback();
    // Runs `body` in a transaction of its own (see begin), committed when `body` returns and
    // rolled back when it raises.
    void inOwnTransaction(bool shared, const std::function<void()>& body);
    bool inTransaction() const { return inTransaction_; }
    // Runs `body`; when it raises, only its own changes are undone (inside a transaction the
    // transaction goes on) and false is returned.
    bool attempt(const std::function<void()>& body);

    // --- Catalogue

    // The shared tables (no views, no engine tables, no temporary tables), in creation order.
    virtual QStringList tableNames() = 0;
    // Whether the table exists (names compare in either case).
    bool hasTable(const QString& table);
    // Columns in field order with their kinds; the engine's own hidden columns are left out.
    // Raises DatabaseError for an unknown table.
    virtual QList<ColumnInfo> columns(const QString& table) = 0;
    virtual QList<TableReference> references(const QString& table) = 0;
    virtual QList<TableIndex> indexes(const QString& table) = 0;
    // The last number the table's autonumber gave out, 0 when none.
    virtual qint64 lastAutoNumber(const QString& table) = 0;
    TableDefinition tableDefinition(const QString& table);
    // Tables other than `table` whose columns refer to it.
    virtual QStringList referencingTables(const QString& table) = 0;

    // The record key of `table` as a select expression; empty when its rows have none (the
    // table is then only browsed). Asked of the catalogue once per table until its schema
    // changes.
    QString recordKey(const QString& table);
    // The column that holds the record key, when it is one of the table's own fields.
    virtual QString recordKeyField(const QString& table) = 0;

    // --- Records

    // A field as stored (null when null). Raises AppError "Запись не найдена" when no record
    // has the key.
    QVariant readField(const QString& table, const QString& field, qint64 key);
    // Sets `field` of record `key` to `value`; with `expected`, only while the field still
    // holds it. Returns whether the record was changed.
    bool writeField(const QString& table, const QString& field, qint64 key, const QVariant& value,
                    const std::optional<QVariant>& expected = std::nullopt);
    // Appends a record (no fields: all defaults) and returns its record key.
    virtual qint64 insertRecord(const QString& table, const QStringList& fields,
                                const QVariantList& values) = 0;
    // Changes `fields` of record `key`; with `originals`, only while each of them still
    // holds its original value. Returns whether the record was changed.
    bool updateRecord(const QString& table, qint64 key, const QStringList& fields,
                      const QVariantList& values, const std::optional<QVariantList>& originals);
    bool deleteRecord(const QString& table, qint64 key);
    bool recordExists(const QString& table, qint64 key);
    // Reads every row of `table`, a few at a time, in record-key order: memory does not
    // depend on the size of the table or its blobs.
    virtual void forEachRow(const QString& table, const QStringList& fields,
                            const RowCallback& row) = 0;

    // --- Schema changes

    // Creates a table with its columns and key (references where the engine needs them at
    // once); completeTable then adds what is best added after the rows: references, indexes
    // and the autonumber's position.
    virtual void createTable(const TableDefinition& table) = 0;
    virtual void completeTable(const TableDefinition& table) = 0;
    // Creates `name` with the autonumber key "№" and "№ записи" referring to a record of
    // `parent`. Raises AppError when `parent` has no key, DatabaseError when the engine refuses.
    virtual void createDetailTable(const QString& name, const QString& parent) = 0;
    // Drops `table`; refuses (AppError) while other tables refer to it.
    virtual void dropTable(const QString& table) = 0;
    // Drops tables that may refer to each other (all of them or none).
    virtual void dropTables(const QStringList& tables) = 0;
    // Adds a column at the end; existing rows of a NOT NULL column get the empty value of its
    // kind, new rows must fill it.
    virtual void addColumn(const QString& table, const ColumnDefinition& column) = 0;
    // Drops a column and its sort indexes; key and referring columns are refused.
    // Refuses (AppError, saying why) the table's key, a column with which its records refer to
    // another table and a column other tables refer to.
    virtual void removeColumn(const QString& table, const QString& column) = 0;
    // Gives a column a new type and NOT NULL setting; refuses (AppError) when data does not fit.
    virtual void changeColumn(const QString& table, const ColumnDefinition& column) = 0;
    // A temporary table of the connection, replacing one of the same name.
    virtual void createWorkTable(const QString& table, const QList<ColumnDefinition>& columns) = 0;

  protected:
    SiteEngine(std::unique_ptr<SqlDialect> dialect, QSqlDatabase db);
    // Runs "BEGIN ..." and friends through execute.
    virtual QString beginStatement(bool shared) const = 0;
    // The record key of `table` as the catalogue tells it (see recordKey).
    virtual QString findRecordKey(const QString& table) = 0;
    // Forgets what was learnt from the catalogue: a schema change, or its undoing, may change it.
    void forgetCatalogue() {
        recordKeys_.clear();
        knownTables_.clear();
    }
    // Whether `statement` changes the schema or undoes changes (see forgetCatalogue).
    static bool changesCatalogue(const QString& statement);
    // The record key of `table`; raises AppError when there is none.
    QString requireRecordKey(const QString& table);
    // The kind `column` of `table` is made with: an autonumber counts by itself only as the
    // table's single key, elsewhere it is made a plain integer.
    static ColumnType createdType(const TableDefinition& table, const ColumnInfo& column);
    // Why `column` of `table` cannot be dropped, in the user's words (see removeColumn).
    void refuseKeyColumnDrop(const QString& table, const QString& column);

  private:
    std::unique_ptr<SqlDialect> dialect_;
    QSqlDatabase db_;
    bool inTransaction_ = false;
    int savepoints_ = 0;
    QHash<QString, QString> recordKeys_; // table -> key expression
    QSet<QString> knownTables_;          // tables found by hasTable, case-folded
};

} // namespace tkm
