// The site database on a PostgreSQL server: what a failed connection says, where the password
// comes from and that it stays secret, and the kinds and values the psql shell, an independent
// reader, finds in the server's own terms.

#include "core/Errors.h"
#include "data/DataLink.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/Workspace.h"
#include "support/RequirePostgres.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tkm::test {
namespace {

// Each test needs a reachable PostgreSQL server, and TKM_REQUIRE_POSTGRES_SERVER stops the test
// when there is none. Every test writes its data links to one ZemkoARM.udl path inside its own
// temporary folder, so the tests never share a link file.
class PostgresConnectionTest : public testing::Test {
  protected:
    void SetUp() override {
        // The link path is built from the folder, so a folder that could not be made would send
        // every later write somewhere unknown.
        ASSERT_TRUE(folder.isValid());
        TKM_REQUIRE_POSTGRES_SERVER();
        udl = folder.filePath("ZemkoARM.udl");
    }
    // All tests go through one shared server object and call createDatabase on it for the
    // databases they use.
    PostgresServer& server() { return PostgresServer::shared(); }

    // The text of the error opening `link` raised; empty when it opened.
    std::string openError(const DataLink& link) {
        // The link file is rewritten before every attempt, so one test can try several links in
        // turn. On failure the connection must also be left closed, and on success it must be
        // open.
        writeServerDataLink(udl, link);
        SiteConnection connection;
        try {
            connection.open(udl);
        } catch (const AppError& error) {
            EXPECT_FALSE(connection.isConnected());
            return error.what();
        }
        EXPECT_TRUE(connection.isConnected());
        return {};
    }

    QTemporaryDir folder;
    QString udl;
};

// True when any group or other read or write bit is set. The tests use it to show that a link
// holding a password stays private to its owner.
bool readableByOthers(const QString& path) {
    return QFile::permissions(path) &
           (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther);
}

TEST_F(PostgresConnectionTest, AFailedConnectionSaysWhatWentWrong) {
    const QString database = server().createDatabase();
    DataLink down = server().link(database);
    // libpq takes a host that starts with a slash as the folder of a Unix socket. An ordinary
    // folder holds no socket, so nothing answers there.
    down.host = folder.path(); // a socket folder no server listens in
    // Each case pairs a link with a fragment its message must contain. The test searches for the
    // fragment rather than comparing the whole text, which carries server details.
    const struct {
        const char* name;
        DataLink link;
        const char* expected;
    } cases[] = {
        {"no such database", server().link(QStringLiteral("nowhere")), "нет базы данных"},
        {"unknown user", server().link(database, QStringLiteral("nobody")), "отказал во входе"},
        {"server down", down, "не отвечает"},
    };
    for (const auto& c : cases)
        EXPECT_NE(openError(c.link).find(c.expected), std::string::npos) << c.name;
    // The unchanged link to the same database opens. This shows that each failure above comes from
    // the one field its case changed.
    EXPECT_EQ(openError(server().link(database)), "");
}

TEST_F(PostgresConnectionTest, PasswordComesFromTheClientLibraryOrTheLinkAndStaysSecret) {
    // This user needs a password. The steps below supply it from one source at a time: none,
    // PGPASSWORD, a password file, and then the link itself.
    DataLink link = server().link(server().createDatabase(), PostgresServer::SecretUser);
    const QString noFile = folder.filePath("no-pgpass");
    // Pointing PGPASSFILE at a file that does not exist keeps libpq from reading the user's own
    // password file. The first attempt therefore has no password at all and is refused.
    qputenv("PGPASSFILE", noFile.toLocal8Bit());
    EXPECT_NE(openError(link).find("отказал во входе"), std::string::npos);

    // libpq reads PGPASSWORD by itself. It is unset right after the attempt so the later steps
    // prove that their own source works.
    qputenv("PGPASSWORD", PostgresServer::SecretPassword.toUtf8());
    EXPECT_EQ(openError(link), "");
    qunsetenv("PGPASSWORD");

    QFile pgpass(folder.filePath("pgpass"));
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    // A password file line has the form host:port:database:user:password, and each asterisk
    // matches any value.
    pgpass.write(
        ("*:*:*:" + PostgresServer::SecretUser + ":" + PostgresServer::SecretPassword + "\n")
            .toUtf8());
    pgpass.close();
    // libpq ignores a password file that group or others can read, so the owner-only mode is set
    // before PGPASSFILE points at it.
    pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", pgpass.fileName().toLocal8Bit());
    EXPECT_EQ(openError(link), "");
    // With the empty password file back in place, the next step can get its password only from the
    // link.
    qputenv("PGPASSFILE", noFile.toLocal8Bit());

    // In the data link: the file is written for its owner alone, and made so when read.
    link.password = PostgresServer::SecretPassword;
    EXPECT_EQ(openError(link), "");
    EXPECT_FALSE(readableByOthers(udl));
    // The mode is loosened by hand. Opening the link again must tighten it back to owner-only.
    QFile::setPermissions(udl, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
    SiteConnection connection;
    connection.open(udl);
    EXPECT_FALSE(readableByOthers(udl));

    // With a wrong password the login is refused. The message must echo neither the wrong password
    // nor the real one.
    link.password = QStringLiteral("неверный-пароль");
    const std::string refused = openError(link);
    EXPECT_NE(refused.find("отказал во входе"), std::string::npos);
    EXPECT_EQ(refused.find("неверный-пароль"), std::string::npos);
    EXPECT_EQ(refused.find(PostgresServer::SecretPassword.toStdString()), std::string::npos);
    // Unset so that later tests in the same process fall back to libpq's usual password lookup.
    qunsetenv("PGPASSFILE");
}

TEST_F(PostgresConnectionTest, KindsAndValuesInTheServersOwnTerms) {
    const QString database = server().createDatabase();
    server().writeDataLink(udl, database);
    SiteConnection connection;
    connection.open(udl);
    SiteEngine& engine = connection.engine();
    // createSiteTables builds the site schema. The insert passes a day.month.year date text, three
    // raw bytes that include 0x00 and 0xFF, and a house text with a leading zero.
    createSiteTables(engine);
    engine.insertRecord(ProductBaseTable, {"Дата", "КФ", "Дом"},
                        {QStringLiteral("01.03.2024"), QByteArray("\x00\x01\xFF", 3), "0123"});

    // psql sees the server's types, the kinds in the comments, and the values as written.
    EXPECT_EQ(server().psql(database, "SELECT format_type(atttypid, atttypmod) || '|' || "
                                      "col_description(attrelid, attnum) FROM pg_attribute "
                                      "WHERE attrelid = '\"База изделий\"'::regclass AND "
                                      "attname IN ('Дом', 'КФ', '№') ORDER BY attnum"),
              "integer|COUNTER\nbytea|IMAGE\ncharacter varying(50)|TEXT(50)");
    // The date comes back in the server's own timestamp form. The bytes come back as hex 0001ff,
    // and "0123" keeps its zero because the column is character varying.
    EXPECT_EQ(server().psql(database, "SELECT \"Дата\" || '|' || encode(\"КФ\", 'hex') || '|' "
                                      "|| \"Дом\" FROM \"База изделий\""),
              "2024-03-01 00:00:00|0001ff|0123");

    // A table made by another program without kind comments: kinds from its types.
    QString failure;
    // The failure pointer collects psql's error text. The table is made outside this code and has
    // no kind comments, so its kinds must come from the column types alone.
    server().psql(database,
                  "CREATE TABLE \"Чужая\" (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                  "name varchar(40), note text, pic bytea, flag boolean, amount numeric(19,4), "
                  "at timestamp, g uuid, small smallint, r real, d double precision); "
                  "INSERT INTO \"Чужая\" (at, g) VALUES ('2024-03-01', "
                  "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')",
                  &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // One kind for each column in declaration order. For example, the identity integer reads as
    // AutoNumber and numeric(19,4) reads as Money.
    const ColumnKind expected[] = {
        ColumnKind::AutoNumber, ColumnKind::Text,   ColumnKind::Memo,  ColumnKind::LongBinary,
        ColumnKind::Boolean,    ColumnKind::Money,  ColumnKind::Date,  ColumnKind::Guid,
        ColumnKind::SmallInt,   ColumnKind::Single, ColumnKind::Double};
    const auto columns = engine.columns("Чужая");
    ASSERT_EQ(columns.size(), int(std::size(expected)));
    for (qsizetype i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i].type.kind, expected[i]) << columns[i].name.toStdString();
    EXPECT_EQ(columns[1].type.size, 40);
    // recordKey gives the identity column's name already quoted for SQL.
    EXPECT_EQ(engine.recordKey("Чужая"), "\"id\"");
    // Dates and GUIDs read as this system writes them everywhere.
    std::vector<QVariant> values;
    // Only one row was inserted, and identity numbering starts at 1, so the callback runs once
    // with key 1.
    engine.forEachRow("Чужая", {"at", "g"}, [&](qint64 key, const QVariantList& row) {
        EXPECT_EQ(key, 1);
        values.assign(row.begin(), row.end());
    });
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].toString(), "2024-03-01");
    EXPECT_EQ(values[1].toString(), "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}");
}

} // namespace
} // namespace tkm::test
