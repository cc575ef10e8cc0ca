#include "MainDataModuleUnit.h"

#include "BrowseDataSet.h"
#include "DatabaseError.h"
#include "Schema.h"
#include "SiteDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>

#include <sqlite3.h>

namespace tkm {

namespace {

// Engine steps between two idle calls: often enough for smooth repaints, rare enough to cost
// nothing measurable.
constexpr int ProgressSteps = 20000;

[[noreturn]] void fail(const QString& message) {
    throw AppError(message.toStdString());
}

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

void ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TMainDataModule::TMainDataModule(QObject* parent)
    : QObject(parent), dialect_(std::make_unique<SqliteDialect>()) {
    static QAtomicInteger<int> counter;
    connectionName_ = QStringLiteral("MainConnection-%1").arg(counter.fetchAndAddRelaxed(1));
    mainDataSet_ = std::make_unique<BrowseDataSet>(*this);
}

TMainDataModule::~TMainDataModule() {
    Close();
}

void TMainDataModule::Open(const QString& udlPath) {
    Close();
    const auto link = ReadDataLink(udlPath);
    if (!acceptedProvider(link.provider))
        fail(QStringLiteral("Поставщик данных \"%1\" не поддерживается").arg(link.provider));
    switch (ProbeDatabaseFile(link.databasePath)) {
    case DatabaseFileKind::Missing:
        fail(QStringLiteral("Файл базы данных \"%1\" не найден").arg(link.databasePath));
    case DatabaseFileKind::Jet:
        fail(QStringLiteral("Файл \"%1\" — база данных Jet. Её нужно сначала преобразовать "
                            "в базу SQLite командой: armctl db convert \"%1\" НОВАЯ_ПАПКА")
                 .arg(link.databasePath));
    case DatabaseFileKind::Other:
        fail(QStringLiteral("Файл \"%1\" не является базой данных SQLite").arg(link.databasePath));
    case DatabaseFileKind::Sqlite:
        break;
    }
    connection_ = OpenSqliteFile(link.databasePath, connectionName_, false);
    try {
        EnsureEditorTables(connection_, *dialect_);
    } catch (...) {
        Close();
        throw;
    }
    link_ = link;
    emit connectionChanged(true);
}

void TMainDataModule::Close() {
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

bool TMainDataModule::IsConnected() const {
    return connection_.isValid() && connection_.isOpen();
}

void TMainDataModule::RequireIdle() const {
    if (busy_)
        fail(QStringLiteral("База данных занята: предыдущая операция ещё не завершена"));
    if (!IsConnected())
        fail(QStringLiteral("Нет подключения к базе данных"));
}

void TMainDataModule::ExecuteSql(const QString& statement, const std::function<void()>& idle,
                                 const QVariantList& values) {
    RequireIdle();
    mainDataSet_->releaseCursor();
    busy_ = true;
    ProgressContext context{&idle};
    sqlite3* handle = idle ? engineHandle(connection_) : nullptr;
    if (handle)
        sqlite3_progress_handler(handle, ProgressSteps, onProgress, &context);
    struct Restore {
        sqlite3* handle;
        bool& busy;
        ~Restore() {
            if (handle)
                sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            busy = false;
        }
    } restore{handle, busy_};
    RunStatement(connection_, statement, values);
}

QByteArray TMainDataModule::ReadBlob(const QString& table, const QString& field, qint64 rowid) {
    RequireIdle();
    QSqlQuery query(connection_);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                      .arg(dialect_->quote(field), dialect_->quote(table)));
    query.addBindValue(rowid);
    if (!query.exec())
        throw DatabaseError(query.lastError().text().toStdString());
    if (!query.next())
        fail(QStringLiteral("Запись не найдена"));
    const QVariant value = query.value(0);
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return value.toByteArray();
}

void TMainDataModule::WriteBlob(const QString& table, const QString& field, qint64 rowid,
                                const QByteArray& bytes) {
    RequireIdle();
    RunStatement(connection_,
                 QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                     .arg(dialect_->quote(table), dialect_->quote(field)),
                 {bytes, rowid});
}

QSqlTableModel& TMainDataModule::workTable(std::unique_ptr<QSqlTableModel>& slot,
                                           const QString& table) {
    RequireIdle();
    if (!slot) {
        slot = std::make_unique<QSqlTableModel>(nullptr, connection_);
        slot->setTable(table);
        slot->setEditStrategy(QSqlTableModel::OnManualSubmit);
    }
    return *slot;
}

QSqlTableModel& TMainDataModule::TableRooms() {
    return workTable(tableRooms_, RoomsTable);
}
QSqlTableModel& TMainDataModule::TableKeys() {
    return workTable(tableKeys_, KeysTable);
}
QSqlTableModel& TMainDataModule::TableAdditionKeys() {
    return workTable(tableAdditionKeys_, AdditionKeysTable);
}

} // namespace tkm
