/*
 * Tells what kind of file a path holds and opens SQLite files under a given Qt connection name.
 * probeDatabaseFile stats the path and reads at most its first 32 bytes to tell SQLite, Jet,
 * other, missing or unreadable. openSqliteFile opens through a "file:" URI whose mode decides
 * whether a missing file may be created, and removes the connection again before raising when the
 * open fails. ScopedDatabase gives each instance a connection name of its own and removes that
 * connection when it is destroyed.
 */
#include "data/SiteDatabase.h"

#include "data/DataErrors.h"
#include "data/LikePattern.h"
#include "jet/JetFile.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace tkm {

QString unreadableReason(const QString& path) {
    // A folder gets its own words instead of whatever error the open would report.
    if (QFileInfo(path).isDir())
        return QStringLiteral("это папка");
    QFile file(path);
    // An empty result means the file opens and there is no reason to report.
    if (file.open(QIODevice::ReadOnly))
        return {};
    return file.errorString();
}

DatabaseFileKind probeDatabaseFile(const QString& path) {
    // A folder that may not be searched hides its files: that is no access, not absence.
    struct stat status {};
    // Every other stat failure, not only a path that does not exist, is reported as Missing.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == EACCES ? DatabaseFileKind::Unreadable : DatabaseFileKind::Missing;
    QFile file(path);
    if (S_ISDIR(status.st_mode) || !file.open(QIODevice::ReadOnly))
        return DatabaseFileKind::Unreadable;
    const QByteArray head = file.read(32);
    // The explicit length of 16 keeps the zero byte of the SQLite header in the comparison; a file
    // shorter than that cannot match.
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
    // Without this option the engine takes the whole "file:..." text as a plain file name and
    // ignores the mode.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) {
        const auto text = db.lastError().text();
        // The handle is dropped before removeDatabase so no copy of the connection is alive when
        // its name is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        raiseDatabaseError(
            QStringLiteral("Не удалось открыть базу данных \"%1\": %2").arg(path, text));
    }
    registerCaseFold(db);
    return db;
}

ScopedDatabase::ScopedDatabase(const QString& path, bool mayCreate) {
    // The shared atomic counter gives every instance a distinct connection name, even when
    // instances are made on several threads.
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
