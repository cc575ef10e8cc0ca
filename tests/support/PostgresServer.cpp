/*
 * Runs a throwaway PostgreSQL cluster in a temporary folder and drives its programs as child
 * processes. shared() builds one instance on its first call, and the constructor calls start().
 * start() makes the folder, hands it to the postgres account under root, runs initdb, rewrites
 * pg_hba.conf, starts the server with pg_ctl on a socket inside the folder, and then creates the
 * password role through psql. stop() runs after a failed start and from the destructor: it stops
 * the server only when a postmaster.pid is present and then deletes the folder. runAsOwner and
 * psql both find their binaries through program(), and link and writeDataLink describe the socket
 * folder and port to clients.
 */
#include "support/PostgresServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace tkm::test {

namespace {

// Seconds pg_ctl waits for the server to accept connections; runAsOwner gives any server program
// 30 seconds more, so its limit is 90 seconds.
constexpr int StartSeconds = 60;
const QString ServerUser = QStringLiteral("postgres");

bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Hands the folder and everything in it to the server's system user.
bool giveTo(const QString& path, const passwd& owner) {
    // The folder itself is changed first; the first chown that fails ends the walk with false, and
    // entries changed before it stay changed.
    if (::chown(QFile::encodeName(path).constData(), owner.pw_uid, owner.pw_gid) != 0)
        return false;
    // Hidden lets dot-files be handed over too, and Subdirectories makes the walk recursive.
    QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        if (::chown(QFile::encodeName(entries.next()).constData(), owner.pw_uid, owner.pw_gid) != 0)
            return false;
    return true;
}

} // namespace

bool postgresRequired() {
    const QByteArray value = qgetenv("TKM_REQUIRE_POSTGRES");
    // Any non-empty value other than exactly "0" counts, so "false" or "no" still make the server
    // required.
    return !value.isEmpty() && value != "0";
}

// Tries pg_config's bindir first (10-second limit), then versioned folders under
// /usr/lib/postgresql, newest first, then PATH; returns an empty string when nothing is found,
// which runAsOwner reports.
QString PostgresServer::program(const QString& name) {
    QProcess config;
    config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (config.waitForFinished(10000) && config.exitCode() == 0) {
        const QString bin = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        if (QFile::exists(QDir(bin).filePath(name)))
            return QDir(bin).filePath(name);
    }
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                               .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Numeric descending order puts "16" before "9"; a folder name that is not a number counts as
    // 0 and goes last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const auto& version : versions) {
        const QString candidate =
            QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(version, name);
        if (QFile::exists(candidate))
            return candidate;
    }
    return QStandardPaths::findExecutable(name);
}

PostgresServer& PostgresServer::shared(bool fast) {
    // Built once on the first call, so the `fast` given to later calls is ignored; destroyed at
    // process exit, which stops the server through the destructor.
    static std::unique_ptr<PostgresServer> server(new PostgresServer(fast));
    return *server;
}

PostgresServer::PostgresServer(bool fast) {
    running_ = start(fast);
    // Tears down whatever a failed start left behind, so a failed instance holds no folder and
    // socketDirectory() returns an empty string.
    if (!running_)
        stop();
}

PostgresServer::~PostgresServer() {
    stop();
}

bool PostgresServer::runAsOwner(const QString& name, const QStringList& arguments) {
    const QString path = program(name);
    if (path.isEmpty()) {
        error_ = QStringLiteral("%1 not found (is the postgresql package installed?)").arg(name);
        return false;
    }
    QProcess process;
    process.setWorkingDirectory(folder_->path());
    // Merged channels so that error_ carries both the program's output and its error messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Under root, runuser switches to ServerUser and runs the program path with the given
    // arguments after "--".
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), ServerUser, QStringLiteral("--"), path} +
                          arguments);
    else
        process.start(path, arguments);
    // A timeout, a crash and a non-zero exit code all count as failure, and the merged output
    // becomes error_.
    if (!process.waitForFinished((StartSeconds + 30) * 1000) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("%1 failed: %2")
                     .arg(name, QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool PostgresServer::start(bool fast) {
    // A short path: the socket's full name must stay within the system's limit.
    folder_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tkm-pg-XXXXXX"));
    if (!folder_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    if (runningAsRoot()) {
        const passwd* owner = ::getpwnam(ServerUser.toLocal8Bit().constData());
        if (owner == nullptr) {
            error_ = QStringLiteral("running as root and there is no \"%1\" system user to run "
                                    "the server as")
                         .arg(ServerUser);
            return false;
        }
        if (!giveTo(folder_->path(), *owner)) {
            error_ = QStringLiteral("cannot hand %1 to %2").arg(folder_->path(), ServerUser);
            return false;
        }
    }
    // Trust authentication lets the superuser connect without a password until pg_hba.conf is
    // replaced below.
    const QString data = QDir(folder_->path()).filePath(QStringLiteral("data"));
    if (!runAsOwner(QStringLiteral("initdb"),
                    {QStringLiteral("--no-sync"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                     Superuser, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                     QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")}))
        return false;
    // One role must give its password; everyone else is trusted on this private socket.
    QFile hba(QDir(data).filePath(QStringLiteral("pg_hba.conf")));
    // Truncate replaces the file initdb wrote. The server uses the first matching line, so the
    // SecretUser line must come before the catch-all trust line.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write(QStringLiteral("local all %1 scram-sha-256\nlocal all all trust\n")
                      .arg(SecretUser)
                      .toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.close();
    // A port derived from the process id, in the range 20000 to 39999; pid 12345 gives 20000 +
    // 12345 % 20000 = 32345. With listen_addresses empty, the port only names the socket file in
    // the folder.
    port_ = 20000 + int(::getpid() % 20000);
    QString options =
        QStringLiteral("-k %1 -p %2 -c listen_addresses=''").arg(folder_->path()).arg(port_);
    // Turns off flushing to disk, which matters little for data that is deleted at exit.
    if (fast)
        options += QStringLiteral(" -c fsync=off -c synchronous_commit=off "
                                  "-c full_page_writes=off");
    // -w waits up to StartSeconds; on failure the server log is appended to error_ so the reason
    // is visible.
    if (!runAsOwner(
            QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
             QDir(folder_->path()).filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
             QStringLiteral("-t"), QString::number(StartSeconds), QStringLiteral("start")})) {
        QFile log(QDir(folder_->path()).filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly))
            error_ += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    running_ = true;
    QString failure;
    psql(QStringLiteral("postgres"),
         QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(SecretUser, SecretPassword),
         &failure);
    // A failed role creation makes the whole start fail, and the constructor then stops the
    // running server.
    if (!failure.isEmpty()) {
        error_ = failure;
        return false;
    }
    return true;
}

void PostgresServer::stop() {
    if (!folder_)
        return;
    const QString data = QDir(folder_->path()).filePath(QStringLiteral("data"));
    // Stops only when a pid file marks a server started from this data folder; immediate mode
    // skips a clean shutdown, since the data is deleted next.
    if (QFile::exists(QDir(data).filePath(QStringLiteral("postmaster.pid"))))
        runAsOwner(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"),
                    QStringLiteral("-w"), QStringLiteral("stop")});
    running_ = false;
    // Destroying the QTemporaryDir removes the folder with the cluster, the socket and the log.
    folder_.reset();
}

QString PostgresServer::createDatabase() {
    // Names count up from site_1 for each instance; the name is returned even when CREATE DATABASE
    // failed, with only a warning logged.
    const QString name = QStringLiteral("site_%1").arg(++databases_);
    QString failure;
    psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name), &failure);
    if (!failure.isEmpty())
        qWarning("creating database %s: %s", qPrintable(name), qPrintable(failure));
    return name;
}

DataLink PostgresServer::link(const QString& database, const QString& user) const {
    DataLink link;
    link.provider = PostgresProvider;
    link.host = socketDirectory();
    link.port = port_;
    // For example "/tmp/tkm-pg-abc123:32345": the socket folder, then the port.
    link.dataSource = QStringLiteral("%1:%2").arg(link.host).arg(port_);
    link.database = database;
    link.user = user;
    return link;
}

void PostgresServer::writeDataLink(const QString& udlPath, const QString& database) const {
    // The login user is link's default, Superuser.
    writeServerDataLink(udlPath, link(database));
}

QString PostgresServer::psql(const QString& database, const QString& sql, QString* failure) const {
    QProcess shell;
    // -X skips the user's psqlrc, -A with -t prints bare rows separated by "|", and ON_ERROR_STOP
    // turns an SQL error into a non-zero exit; a directory given to -h selects the Unix socket in
    // it.
    shell.start(program(QStringLiteral("psql")),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                 QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), socketDirectory(), QStringLiteral("-p"),
                 QString::number(port_), QStringLiteral("-U"), Superuser, QStringLiteral("-d"),
                 database, QStringLiteral("-c"), sql});
    const bool finished = shell.waitForFinished(60000);
    const QString output = QString::fromUtf8(shell.readAllStandardOutput());
    // On failure the standard output is dropped and `failure` gets the error text, marked when
    // psql ran past the 60 seconds.
    if (!finished || shell.exitCode() != 0) {
        if (failure)
            *failure = QString::fromUtf8(shell.readAllStandardError()).trimmed() +
                       (finished ? QString() : QStringLiteral(" (psql did not finish)"));
        return {};
    }
    // Only the last newline is removed, so "1|a\n2|b\n" becomes "1|a\n2|b".
    if (output.endsWith(QLatin1Char('\n')))
        return output.chopped(1);
    return output;
}

} // namespace tkm::test
