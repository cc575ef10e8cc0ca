#include "data/SiteDatabase.h"

#include "data/DataErrors.h"
#include "data/LikePattern.h"
#include "jet/JetFile.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlError>
#include <QUrl>

namespace tkm {

DatabaseFileKind probeDatabaseFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return DatabaseFileKind::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return DatabaseFileKind::Other;
    const QByteArray head = file.read(32);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return DatabaseFileKind::Sqlite;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(head.constData()),
                                         size_t(head.size()));
    if (jet::looksLikeJet(bytes))
        return DatabaseFileKind::Jet;
    return DatabaseFileKind::Other;
}

QSqlDatabase openSqliteFile(const QString& path, const QString& connectionName, bool mayCreate) {
    auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // A URI with mode=rw makes the engine itself refuse to create a missing file.
    const QString uri = QStringLiteral("file:") +
                        QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
                        (mayCreate ? QStringLiteral("?mode=rwc") : QStringLiteral("?mode=rw"));
    db.setDatabaseName(uri);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) {
        const auto text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        raiseDatabaseError(
            QStringLiteral("Не удалось открыть базу данных \"%1\": %2").arg(path, text));
    }
    registerCaseFold(db);
    return db;
}

ScopedDatabase::ScopedDatabase(const QString& path, bool mayCreate) {
    static QAtomicInteger<int> counter;
    name_ = QStringLiteral("scoped-%1").arg(counter.fetchAndAddRelaxed(1));
    db_ = openSqliteFile(path, name_, mayCreate);
}

ScopedDatabase::~ScopedDatabase() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

} // namespace tkm
