#pragma once
// The site database on a PostgreSQL server, shared by several workstations, through Qt's own
// driver (QPSQL). Statements that write run through libpq's asynchronous calls on the
// driver's connection (PostgresCommand), so a long one keeps the window alive; reads go
// through the driver. Jet kinds live in the columns' comments; the editor's work tables are
// temporary tables of the connection with a hidden row number ("__строка") as their key.

#include "data/SiteEngine.h"

#include <QHash>

using PGconn = struct pg_conn;

namespace tkm {

struct DataLink;

class PostgresEngine final : public SiteEngine {
  public:
    // Raises AppError naming what went wrong: the server does not answer, it refuses the
    // login, or it has no such database. The password is never part of a message.
    static std::unique_ptr<PostgresEngine> open(const DataLink& link,
                                                const QString& connectionName);

    EngineKind kind() const override { return EngineKind::Postgres; }
    qint64 execute(const QString& statement, const QVariantList& values = {},
                   const IdleCallback& idle = {}) override;
    QVariant held(const QVariant& value, ColumnKind kind) const override;
    bool keepsReadsOpen() const override { return false; }

    QStringList tableNames() override;
    QList<ColumnInfo> columns(const QString& table) override;
    QList<TableReference> references(const QString& table) override;
    QList<TableIndex> indexes(const QString& table) override;
    qint64 lastAutoNumber(const QString& table) override;
    QStringList referencingTables(const QString& table) override;
    QString findRecordKey(const QString& table) override;
    QString recordKeyField(const QString& table) override;

    qint64 insertRecord(const QString& table, const QStringList& fields,
                        const QVariantList& values) override;
    void forEachRow(const QString& table, const QStringList& fields,
                    const RowCallback& row) override;

    void createTable(const TableDefinition& table) override;
    void completeTable(const TableDefinition& table) override;
    void createDetailTable(const QString& name, const QString& parent) override;
    void dropTable(const QString& table) override;
    void dropTables(const QStringList& tables) override;
    void addColumn(const QString& table, const ColumnDefinition& column) override;
    void removeColumn(const QString& table, const QString& column) override;
    void changeColumn(const QString& table, const ColumnDefinition& column) override;
    void createWorkTable(const QString& table, const QList<ColumnDefinition>& columns) override;

  protected:
    QString beginStatement(bool shared) const override;

  private:
    explicit PostgresEngine(QSqlDatabase db);
    PGconn* connection() const;
    // Runs `body` in a transaction of its own unless one is open already.
    void inTransaction(const std::function<void()>& body);
    void setKindComment(const QString& qualifiedTable, const QString& column, ColumnType type);
    // The autonumber column of a table, empty when it has none.
    QString autoNumberColumn(const QString& table);
};

// The hidden row number that keys the rows of the editor's work tables on the server.
inline const QString WorkRowField = QStringLiteral("__строка");

} // namespace tkm
