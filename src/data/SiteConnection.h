#pragma once
// SiteConnection: the program's one connection to the site database and what hangs on it.
//
//  - open: the database named by "ZemkoARM.udl", on the engine its provider names (a SQLite
//    file, or a database on a PostgreSQL server); engine() is the interface to it.
//  - mainDataSet: the records shown in the main grid (BrowseDataSet).
//  - executeSql: every statement that may run long goes through it.
//  - the editor's work tables ("__Квартиры", "__Ключи", "__Доп_ключи") are temporary tables
//    of this connection: private to it, gone when it closes.
//  - workstationStore: state of this workstation that outlives the connection (the keys
//    carried from one site to another), in a small SQLite file of the user's own.
//
// Only one database operation runs at a time. executeSql keeps the window alive while the
// engine works by calling its idle callback; anything that tries to start another operation
// meanwhile (a timer, a repaint that wants more rows) gets an AppError or, for the grid's lazy
// reading, simply waits for the next chance.

#include "data/DataLink.h"
#include "data/SqlDialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace tkm {

class BrowseDataSet;
class SiteEngine;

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
    // database cannot be used: a missing file, a Jet file (which must first be converted), a
    // file that is no SQLite database, a server that does not answer, refuses the login or
    // lacks the database.
    void open(const QString& udlPath);
    void close();
    bool isConnected() const;
    const DataLink& dataLink() const { return link_; }

    // The engine of the open database. Raises AppError when there is none.
    SiteEngine& engine() const;
    // The engine for a change of the database: no other operation may be running, and the
    // grid's pending read is released first.
    SiteEngine& engineForChange();
    QSqlDatabase database() const;
    const SqlDialect& dialect() const;
    BrowseDataSet& mainDataSet() { return *mainDataSet_; }

    // The shared tables of the database, in the engine's order.
    QStringList tableNames() const;

    // Runs one statement, with `values` bound to its '?' placeholders in order, and drops any
    // rows it returns; returns how many rows it changed. `idle` is called while the engine
    // works on a long statement. Raises DatabaseError with the engine's text, or AppError when
    // another database operation is already running.
    qint64 executeSql(const QString& statement,
                      const std::function<void()>& idle = processPendingEvents,
                      const QVariantList& values = {});

    // True while executeSql runs: no other database operation may start.
    bool isBusy() const { return busy_; }
    // Raises AppError when busy; every operation that uses the connection checks this first.
    void requireIdle() const;

    // A blob field by the record's key (the grid never holds its bytes): as stored (null,
    // bytes, or text in a field written by other programs), and as bytes (a null field gives
    // an empty array). Raises AppError "Запись не найдена" for a key no record has.
    QVariant readStored(const QString& table, const QString& field, qint64 key);
    QByteArray readBlob(const QString& table, const QString& field, qint64 key);
    // Writes a blob field, or sets it to null. With `expected` (what readStored gave when the
    // record was read) nothing is written when the field holds anything else by now or the
    // record is gone: RecordConflict says which.
    void writeBlob(const QString& table, const QString& field, qint64 key, const QByteArray& bytes,
                   const std::optional<QVariant>& expected = {});
    void clearBlob(const QString& table, const QString& field, qint64 key,
                   const std::optional<QVariant>& expected = {});

    // The folder that holds this workstation's own state; by default the user's data folder
    // of the program.
    QString workstationFolder() const;
    void setWorkstationFolder(const QString& folder);
    // The small SQLite database in that folder, opened (and made) on first use.
    SiteEngine& workstationStore();

  signals:
    void connectionChanged(bool connected);

  private:
    QString connectionName_;
    DataLink link_;
    std::unique_ptr<SiteEngine> engine_;
    std::unique_ptr<BrowseDataSet> mainDataSet_;
    QString workstationFolder_;
    std::unique_ptr<SiteEngine> workstationStore_;
    bool busy_ = false;
};

} // namespace tkm
