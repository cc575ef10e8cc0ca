#pragma once
// The site database in a SQLite file: the embedded engine of a single workstation. Several
// processes may open one file; the file is kept in write-ahead-log mode so that a grid
// reading records never holds up another process's write.

#include "data/SiteEngine.h"

namespace tkm {

class SqliteEngine final : public SiteEngine {
  public:
    // Raises AppError when the file is missing (unless `mayCreate`), is a Jet file (which
    // must first be converted) or is not a SQLite database.
    static std::unique_ptr<SqliteEngine> open(const QString& path, const QString& connectionName,
                                              bool mayCreate);

    EngineKind kind() const override { return EngineKind::Sqlite; }
    qint64 execute(const QString& statement, const QVariantList& values = {},
                   const IdleCallback& idle = {}) override;
    bool keepsReadsOpen() const override { return true; }
    void enforceReferences() override;

    QStringList tableNames() override;
    QList<ColumnInfo> columns(const QString& table) override;
    QList<TableReference> references(const QString& table) override;
    QList<TableIndex> indexes(const QString& table) override;
    qint64 lastAutoNumber(const QString& table) override;
    QStringList referencingTables(const QString& table) override;
    QString findRecordKey(const QString& table) override;
    QString recordKeyField(const QString&) override { return {}; }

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
    explicit SqliteEngine(QSqlDatabase db);
    auto forgettingCatalogue();
};

} // namespace tkm
