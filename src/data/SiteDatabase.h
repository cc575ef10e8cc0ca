#pragma once
// Opening SQLite files of the site database.

#include <QSqlDatabase>
#include <QString>

namespace tkm {

// What a database file holds, judged by its first bytes; Unreadable when the file is there but
// cannot be opened for reading (no permission, a folder).
enum class DatabaseFileKind { Missing, Unreadable, Sqlite, Jet, Other };
DatabaseFileKind probeDatabaseFile(const QString& path);

// Why a file probed Unreadable cannot be read, in words for the user.
QString unreadableReason(const QString& path);

// Opens a SQLite file under `connectionName`. With `mayCreate` clear an absent file is an
// error and is never created. Raises AppError/DatabaseError with a message for the user.
QSqlDatabase openSqliteFile(const QString& path, const QString& connectionName, bool mayCreate);

// A connection that is closed and removed when it goes out of scope (tools and tests).
class ScopedDatabase {
  public:
    ScopedDatabase(const QString& path, bool mayCreate);
    ~ScopedDatabase();
    ScopedDatabase(const ScopedDatabase&) = delete;
    ScopedDatabase& operator=(const ScopedDatabase&) = delete;
    const QSqlDatabase& db() const { return db_; }

  private:
    QString name_;
    QSqlDatabase db_;
};

} // namespace tkm
