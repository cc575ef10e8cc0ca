#pragma once
// TMainDataModule: the program's one database connection and what hangs on it.
//
//  - MainConnection: the site database named by "ZemkoARM.udl" (Open).
//  - MainDataSet: the records shown in the main grid (BrowseDataSet).
//  - MainCommand: every DDL and DML statement goes through ExecuteSql.
//  - TableRooms / TableKeys / TableAdditionKeys: the editor's work tables.
//
// Only one database operation runs at a time. ExecuteSql keeps the window alive while the
// engine works by calling its idle callback from the engine's progress handler; anything that
// tries to start another operation meanwhile (a timer, a repaint that wants more rows) gets an
// AppError or, for the grid's lazy reading, simply waits for the next chance.

#include "DataLink.h"
#include "SqlDialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlTableModel;

namespace tkm {

class BrowseDataSet;

// Processes pending timer and paint events, but no user input: the idle callback the window
// hands to long database operations.
void ProcessPendingEvents();

class TMainDataModule : public QObject {
    Q_OBJECT
  public:
    explicit TMainDataModule(QObject* parent = nullptr);
    ~TMainDataModule() override;

    // Connects to the database the data-link file names. Raises AppError when the file is
    // missing or unreadable, names an unknown provider, or the database file is missing,
    // is a Jet file (which must first be converted) or is not a SQLite database. Also creates
    // the editor's permanent tables when an older database lacks them.
    void Open(const QString& udlPath);
    void Close();
    bool IsConnected() const;
    const DataLink& Link() const { return link_; }

    QSqlDatabase MainConnection() const { return connection_; }
    const SqlDialect& Dialect() const { return *dialect_; }
    BrowseDataSet& MainDataSet() { return *mainDataSet_; }

    // Runs one statement, with `values` bound to its '?' placeholders in order, and drops any
    // rows it returns. `idle` is called every few thousand engine steps while it runs.
    // Raises DatabaseError with the engine's text, or AppError when another database
    // operation is already running.
    void ExecuteSql(const QString& statement,
                    const std::function<void()>& idle = ProcessPendingEvents,
                    const QVariantList& values = {});

    // True while ExecuteSql runs: no other database operation may start.
    bool IsBusy() const { return busy_; }
    // Raises AppError when busy; every operation that uses the connection checks this first.
    void RequireIdle() const;

    // A blob field's bytes, read and written by the record's rowid (the grid never holds
    // them). Reading a null field gives an empty array.
    QByteArray ReadBlob(const QString& table, const QString& field, qint64 rowid);
    void WriteBlob(const QString& table, const QString& field, qint64 rowid,
                   const QByteArray& bytes);

    // The editor's work tables, created on first use on MainConnection.
    QSqlTableModel& TableRooms();
    QSqlTableModel& TableKeys();
    QSqlTableModel& TableAdditionKeys();

  signals:
    void connectionChanged(bool connected);

  private:
    QSqlTableModel& workTable(std::unique_ptr<QSqlTableModel>& slot, const QString& table);

    QString connectionName_;
    QSqlDatabase connection_;
    DataLink link_;
    std::unique_ptr<SqlDialect> dialect_;
    std::unique_ptr<BrowseDataSet> mainDataSet_;
    std::unique_ptr<QSqlTableModel> tableRooms_, tableKeys_, tableAdditionKeys_;
    bool busy_ = false;
};

} // namespace tkm
