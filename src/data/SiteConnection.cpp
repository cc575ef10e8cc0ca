/*
 * Keeps the program's connection to a site database through a SiteEngine, together with a separate
 * workstation store. open reads a data link, checks its provider, opens the engine, turns on
 * reference enforcement and creates the editor's key tables before the engine is kept; close shuts
 * the main data set and drops the engine. The busy_ flag, set while executeSql runs, and
 * requireIdle keep calls from overlapping, and engineForChange also releases the main data set's
 * cursor before any write. The workstation store is opened on first use in a per-user folder under
 * its own connection name.
 */
#include "data/SiteConnection.h"

#include "data/BrowseDataSet.h"
#include "data/ColumnValue.h"
#include "data/DataErrors.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SiteEngine.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QScopedValueRollback>
#include <QStandardPaths>

namespace tkm {

namespace {

// Accepts any Jet OLE DB provider name by prefix, "SQLite", an empty provider, or a server link.
bool acceptedProvider(const DataLink& link) {
    const QString& provider = link.provider;
    return provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
           provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 ||
           provider.isEmpty() || link.isServer();
}

const QString WorkstationFileName = QStringLiteral("workstation.sqlite");

} // namespace

// Handles queued events but not user input, so the window keeps repainting while no new user
// action can begin.
void processPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

SiteConnection::SiteConnection(QObject* parent) : QObject(parent) {
    // Qt connection names are process-wide, so each instance takes the next counter value, giving
    // "MainConnection-0", "MainConnection-1" and so on.
    static QAtomicInteger<int> counter;
    connectionName_ = QStringLiteral("MainConnection-%1").arg(counter.fetchAndAddRelaxed(1));
    mainDataSet_ = std::make_unique<BrowseDataSet>(*this);
}

SiteConnection::~SiteConnection() {
    close();
    workstationStore_.reset();
}

// The engine is held in a local until every step succeeds, so a refused provider or failed step
// leaves the connection closed and emits no signal.
void SiteConnection::open(const QString& udlPath) {
    close();
    const auto link = readDataLink(udlPath);
    if (!acceptedProvider(link))
        raiseAppError(
            QStringLiteral("Поставщик данных \"%1\" не поддерживается").arg(link.provider));
    auto engine = SiteEngine::open(link, connectionName_);
    // A detail record must point at a record of its parent, as the old database enforced.
    engine->enforceReferences();
    // The editor's work tables belong to this connection alone.
    for (const auto& table : {KeysTable, AdditionKeysTable})
        engine->createWorkTable(table, keyTableColumns());
    engine_ = std::move(engine);
    link_ = link;
    emit connectionChanged(true);
}

// Does nothing and emits nothing when not open; the data set is closed before the engine it reads
// through is dropped.
void SiteConnection::close() {
    if (!engine_)
        return;
    mainDataSet_->close();
    engine_.reset();
    emit connectionChanged(false);
}

bool SiteConnection::isConnected() const {
    return engine_ && engine_->isOpen();
}

SiteEngine& SiteConnection::engine() const {
    if (!engine_)
        raiseAppError(QStringLiteral("Нет подключения к базе данных"));
    return *engine_;
}

// After requireIdle the engine exists, and releasing the browse cursor keeps an open read from
// blocking the write.
SiteEngine& SiteConnection::engineForChange() {
    requireIdle();
    mainDataSet_->releaseCursor();
    return *engine_;
}

QSqlDatabase SiteConnection::database() const {
    return engine_ ? engine_->database() : QSqlDatabase();
}

const SqlDialect& SiteConnection::dialect() const {
    static const SqliteDialect beforeOpening;
    return engine_ ? engine_->dialect() : beforeOpening;
}

QStringList SiteConnection::tableNames() const {
    requireIdle();
    return engine().tableNames();
}

// Busy is checked before the connection, so a running operation reports as busy.
void SiteConnection::requireIdle() const {
    if (busy_)
        raiseAppError(QStringLiteral("База данных занята: предыдущая операция ещё не завершена"));
    if (!isConnected())
        raiseAppError(QStringLiteral("Нет подключения к базе данных"));
}

// The rollback guard clears busy_ even when execute raises; while it is set, any requireIdle call,
// including one from the idle callback, raises.
qint64 SiteConnection::executeSql(const QString& statement, const std::function<void()>& idle,
                                  const QVariantList& values) {
    SiteEngine& engine = engineForChange();
    const QScopedValueRollback busy(busy_, true);
    return engine.execute(statement, values, idle);
}

QVariant SiteConnection::readStored(const QString& table, const QString& field, qint64 key) {
    requireIdle();
    return engine_->readField(table, field, key);
}

QByteArray SiteConnection::readBlob(const QString& table, const QString& field, qint64 key) {
    return storedBytes(readStored(table, field, key));
}

// A null QByteArray is replaced by an empty, non-null one; when writeField reports no write, the
// conflict is raised for that record.
void SiteConnection::writeBlob(const QString& table, const QString& field, qint64 key,
                               const QByteArray& bytes, const std::optional<QVariant>& expected) {
    SiteEngine& engine = engineForChange();
    // A zero-length image stays an image, not a null field.
    const QVariant value = bytes.isNull() ? QVariant(QByteArray("", 0)) : QVariant(bytes);
    if (!engine.writeField(table, field, key, value, expected))
        raiseRecordConflict(engine, table, key);
}

void SiteConnection::clearBlob(const QString& table, const QString& field, qint64 key,
                               const std::optional<QVariant>& expected) {
    SiteEngine& engine = engineForChange();
    if (!engine.writeField(table, field, key, QVariant(), expected))
        raiseRecordConflict(engine, table, key);
}

QString SiteConnection::workstationFolder() const {
    if (!workstationFolder_.isEmpty())
        return workstationFolder_;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// Resetting the store makes the next workstationStore call open the file in the new folder.
void SiteConnection::setWorkstationFolder(const QString& folder) {
    workstationStore_.reset();
    workstationFolder_ = folder;
}

SiteEngine& SiteConnection::workstationStore() {
    if (!workstationStore_) {
        const QString folder = workstationFolder();
        if (!QDir().mkpath(folder))
            raiseAppError(QStringLiteral("Не удалось создать папку \"%1\"").arg(folder));
        DataLink link;
        link.databasePath = QDir(folder).filePath(WorkstationFileName);
        workstationStore_ = SiteEngine::open(link, connectionName_ + QStringLiteral("-own"), true);
    }
    return *workstationStore_;
}

} // namespace tkm
