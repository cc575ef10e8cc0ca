#pragma once
// A private PostgreSQL server for tests and benchmarks: a cluster made with initdb in a
// temporary folder, listening on a Unix socket in that folder only (no network), stopped
// and removed when the process ends. The server refuses to run as root, so under root the
// cluster belongs to the "postgres" system user (Debian's postgresql package creates it) and
// initdb and pg_ctl run as that user.

#include "data/DataLink.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tkm::test {

class PostgresServer {
  public:
    // The superuser of the cluster, and a role that must give its password.
    static inline const QString Superuser = QStringLiteral("postgres");
    static inline const QString SecretUser = QStringLiteral("tkm_secret");
    static inline const QString SecretPassword = QStringLiteral("s3cret-Пароль");

    // The process's server, started on first use. `fast`: without waiting for the disk
    // (tests); benchmarks take the server's ordinary settings.
    static PostgresServer& shared(bool fast = true);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool isRunning() const { return running_; }
    // Why the server is not running.
    const QString& error() const { return error_; }
    QString socketDirectory() const { return folder_ ? folder_->path() : QString(); }
    int port() const { return port_; }

    // Creates an empty database with a new name and returns the name.
    QString createDatabase();
    // A data link naming `database` on this server, logging in as `user`.
    DataLink link(const QString& database, const QString& user = Superuser) const;
    void writeDataLink(const QString& udlPath, const QString& database) const;
    // Runs `sql` through the psql shell, an independent reader: rows as "a|b" lines.
    // Returns nothing and sets `failure` when psql fails.
    QString psql(const QString& database, const QString& sql, QString* failure = nullptr) const;

    // A program of the server's own (initdb, pg_ctl, psql).
    static QString program(const QString& name);

  private:
    explicit PostgresServer(bool fast);
    bool start(bool fast);
    void stop();
    // Runs a server program as the cluster's owner; false (and error_) on failure.
    bool runAsOwner(const QString& name, const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> folder_;
    QString error_;
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

// Whether a server that cannot start fails the run (TKM_REQUIRE_POSTGRES=1, as in CI)
// rather than skipping the tests that need it.
bool postgresRequired();

} // namespace tkm::test
