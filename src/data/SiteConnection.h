#pragma once
// SiteConnection: the program's one database connection and what hangs on it.
//
//  - database: the site database named by "ZemkoARM.udl" (Open).
//  - mainDataSet: the records shown in the main grid (BrowseDataSet).
//  - MainCommand: every DDL and DML statement goes through executeSql.
//  - roomsTable / keysTable / additionKeysTable: the editor's work tables.
//
// Only one database operation runs at a time. executeSql keeps the window alive while the
// engine works by calling its idle callback from the engine's progress handler; anything that
// tries to start another operation meanwhile (a timer, a repaint that wants more rows) gets an
// AppError or, for the grid's lazy reading, simply waits for the next chance.

#include "data/DataLink.h"
#include "data/SqlDialect.h"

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
void processPendingEvents();

class SiteConnection : public QObject {
    Q_OBJECT
    // The name the error box shows for errors raised here.
    Q_CLASSINFO("ErrorBoxName", "TMainDataModule")
  public:
    explicit SiteConnection(QObject* parent = nullptr);
    ~SiteConnection() override;

    // Connects to the database the data-link file names, with its references enforced (a
    // write that would leave a detail record pointing at no record is refused). Raises
    // AppError when the file is missing or unreadable, names an unknown provider, or the
    // database file is missing, is a Jet file (which must first be converted) or is not a
    // SQLite database. Also creates the editor's permanent tables when an older database
    // lacks them.
    void open(const QString& udlPath);
    void close();
    bool isConnected() const;
    const DataLink& dataLink() const { return link_; }

    QSqlDatabase database() const { return connection_; }
    const SqlDialect& dialect() const { return *dialect_; }
    BrowseDataSet& mainDataSet() { return *mainDataSet_; }

    // Runs one statement, with `values` bound to its '?' placeholders in order, and drops any
    // rows it returns. `idle` is called every few thousand engine steps while it runs.
    // Raises DatabaseError with the engine's text, or AppError when another database
    // operation is already running.
    void executeSql(const QString& statement,
                    const std::function<void()>& idle = processPendingEvents,
                    const QVariantList& values = {});

    // True while executeSql runs: no other database operation may start.
    bool isBusy() const { return busy_; }
    // Raises AppError when busy; every operation that uses the connection checks this first.
    void requireIdle() const;

    // A blob field's bytes, read, written and cleared (set to null, through executeSql) by the
    // record's rowid (the grid never holds them). Reading a null field gives an empty array.
    QByteArray readBlob(const QString& table, const QString& field, qint64 rowid);
    void writeBlob(const QString& table, const QString& field, qint64 rowid,
                   const QByteArray& bytes);
    void clearBlob(const QString& table, const QString& field, qint64 rowid);

    // The editor's work tables, created on first use on database.
    QSqlTableModel& roomsTable();
    QSqlTableModel& keysTable();
    QSqlTableModel& additionKeysTable();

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
