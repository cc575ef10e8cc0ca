#include "data/SiteConnection.h"

#include "data/BrowseDataSet.h"
#include "data/DataErrors.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlTableModel>

#include <sqlite3.h>

namespace tkm {

namespace {

// Engine steps between two idle calls: often enough for smooth repaints, rare enough to cost
// nothing measurable.
constexpr int ProgressSteps = 20000;

bool acceptedProvider(const QString& provider) {
    return provider.startsWith(QLatin1String("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive) ||
           provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 ||
           provider.isEmpty();
}

sqlite3* engineHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.data());
    return nullptr;
}

struct ProgressContext {
    const std::function<void()>* idle;
};

int onProgress(void* context) {
    const auto* progress = static_cast<ProgressContext*>(context);
    try {
        (*progress->idle)();
    } catch (...) {
        // An idle callback must not abort the statement; its failure is its own business.
    }
    return 0;
}

} // namespace

void processPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

SiteConnection::SiteConnection(QObject* parent)
    : QObject(parent), dialect_(std::make_unique<SqliteDialect>()) {
    static QAtomicInteger<int> counter;
    connectionName_ = QStringLiteral("MainConnection-%1").arg(counter.fetchAndAddRelaxed(1));
    mainDataSet_ = std::make_unique<BrowseDataSet>(*this);
}

SiteConnection::~SiteConnection() {
    close();
}

void SiteConnection::open(const QString& udlPath) {
    close();
    const auto link = readDataLink(udlPath);
    if (!acceptedProvider(link.provider))
        raiseAppError(
            QStringLiteral("Поставщик данных \"%1\" не поддерживается").arg(link.provider));
    switch (probeDatabaseFile(link.databasePath)) {
    case DatabaseFileKind::Missing:
        raiseAppError(QStringLiteral("Файл базы данных \"%1\" не найден").arg(link.databasePath));
    case DatabaseFileKind::Jet:
        raiseAppError(
            QStringLiteral("Файл \"%1\" — база данных Jet. Её нужно сначала преобразовать "
                           "в базу SQLite командой: armctl db convert \"%1\" НОВАЯ_ПАПКА")
                .arg(link.databasePath));
    case DatabaseFileKind::Other:
        raiseAppError(
            QStringLiteral("Файл \"%1\" не является базой данных SQLite").arg(link.databasePath));
    case DatabaseFileKind::Sqlite:
        break;
    }
    connection_ = openSqliteFile(link.databasePath, connectionName_, false);
    try {
        // A detail record must point at a record of its parent, as the old database enforced.
        runStatement(connection_, QStringLiteral("PRAGMA foreign_keys = ON"));
        ensureEditorTables(connection_, *dialect_);
    } catch (...) {
        close();
        throw;
    }
    link_ = link;
    emit connectionChanged(true);
}

void SiteConnection::close() {
    if (!connection_.isValid())
        return;
    mainDataSet_->close();
    tableRooms_.reset();
    tableKeys_.reset();
    tableAdditionKeys_.reset();
    connection_.close();
    connection_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    emit connectionChanged(false);
}

bool SiteConnection::isConnected() const {
    return connection_.isValid() && connection_.isOpen();
}

void SiteConnection::requireIdle() const {
    if (busy_)
        raiseAppError(QStringLiteral("База данных занята: предыдущая операция ещё не завершена"));
    if (!isConnected())
        raiseAppError(QStringLiteral("Нет подключения к базе данных"));
}

void SiteConnection::executeSql(const QString& statement, const std::function<void()>& idle,
                                const QVariantList& values) {
    requireIdle();
    mainDataSet_->releaseCursor();
    const QScopedValueRollback busy(busy_, true);
    ProgressContext context{&idle};
    sqlite3* handle = idle ? engineHandle(connection_) : nullptr;
    if (handle)
        sqlite3_progress_handler(handle, ProgressSteps, onProgress, &context);
    const auto removeHandler = qScopeGuard([handle] {
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    });
    runStatement(connection_, statement, values);
}

QByteArray SiteConnection::readBlob(const QString& table, const QString& field, qint64 rowid) {
    requireIdle();
    QSqlQuery query(connection_);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                      .arg(dialect_->quote(field), dialect_->quote(table)));
    query.addBindValue(rowid);
    if (!query.exec())
        raiseDatabaseError(query);
    if (!query.next())
        raiseAppError(QStringLiteral("Запись не найдена"));
    const QVariant value = query.value(0);
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return value.toByteArray();
}

void SiteConnection::writeBlob(const QString& table, const QString& field, qint64 rowid,
                               const QByteArray& bytes) {
    requireIdle();
    runStatement(connection_,
                 QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                     .arg(dialect_->quote(table), dialect_->quote(field)),
                 {bytes, rowid});
}

void SiteConnection::clearBlob(const QString& table, const QString& field, qint64 rowid) {
    executeSql(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE rowid = ?")
                   .arg(dialect_->quote(table), dialect_->quote(field)),
               processPendingEvents, {rowid});
}

QSqlTableModel& SiteConnection::workTable(std::unique_ptr<QSqlTableModel>& slot,
                                          const QString& table) {
    requireIdle();
    if (!slot) {
        slot = std::make_unique<QSqlTableModel>(nullptr, connection_);
        slot->setTable(table);
        slot->setEditStrategy(QSqlTableModel::OnManualSubmit);
    }
    return *slot;
}

QSqlTableModel& SiteConnection::roomsTable() {
    return workTable(tableRooms_, RoomsTable);
}
QSqlTableModel& SiteConnection::keysTable() {
    return workTable(tableKeys_, KeysTable);
}
QSqlTableModel& SiteConnection::additionKeysTable() {
    return workTable(tableAdditionKeys_, AdditionKeysTable);
}

} // namespace tkm
