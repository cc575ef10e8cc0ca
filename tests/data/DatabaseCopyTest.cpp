// armctl db copy between a SQLite file and a PostgreSQL server, in both directions: the copy
// back equals the original table by table as the sqlite3 shell shows them, psql finds the
// same rows and image bytes on the server, and a target that holds the tables is refused
// unless they are to be replaced.

#include "core/Errors.h"
#include "data/DataLink.h"
#include "data/Schema.h"
#include "data/SchemaEditing.h"
#include "data/SiteDatabase.h"
#include "data/SiteEngine.h"
#include "data/Workspace.h"
#include "support/RequirePostgres.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tkm::test {
namespace {

// The outcome of one armctl run. The status stays -1 when the process does not finish within the
// time allowed.
struct ArmctlRun {
    int status = -1;
    QString output;
    QString errors;
};

// Starts armctl from the path set at build time and waits up to two minutes. Output and errors are
// read as UTF-8.
ArmctlRun armctl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ARMCTL_PATH), arguments);
    ArmctlRun run;
    // On a timeout the run keeps status -1 and empty texts, so the caller's status checks fail.
    if (!process.waitForFinished(120000))
        return run;
    run.status = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A table as the sqlite3 shell prints it, every value quoted with its storage class.
QString sqliteTable(const QString& database, const QString& table, const QString& order) {
    // The quote mode prints each value as an SQL literal. Text '1' therefore differs from integer
    // 1, and blobs appear as X'..', so a change of storage class shows up in the comparison.
    QProcess shell;
    shell.start(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-cmd"), QStringLiteral(".mode quote"), database,
         QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(quoteIdentifier(table), order)});
    EXPECT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// Returns one result trimmed of its line end, so it compares directly with the psql output.
QString sqliteValue(const QString& database, const QString& statement) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {database, statement});
    EXPECT_TRUE(shell.waitForFinished(60000));
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

class DatabaseCopyTest : public testing::Test {
  protected:
    // Every copy test needs the PostgreSQL server. The check comes before any workspace is made.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        TKM_REQUIRE_POSTGRES_SERVER();
        source = createWorkspace(folder.filePath("source"), true);
        ScopedDatabase db(source.databasePath, false);
        const auto& d = db.db();
        // A table with one column of each kind the copy must carry, so that each kind can be
        // checked on the way there and back.
        runStatement(d, "CREATE TABLE \"Всё\" (\"№\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "t TEXT(20), m MEMO TEXT, b BIT INTEGER, y BYTE INTEGER, s SMALLINT, "
                        "i INTEGER, c CURRENCY REAL, f SINGLE REAL, d DOUBLE, dt DATETIME TEXT, "
                        "g GUID TEXT, bin BINARY BLOB(8), img IMAGE BLOB)");
        // The first row holds edge values: byte 255, smallint -32768, integer 2147483647, a memo
        // with a line feed, a text with a leading zero and an empty blob. An empty blob is a
        // different value from a null one.
        runStatement(d, "INSERT INTO \"Всё\" (t, m, b, y, s, i, c, f, d, dt, g, bin, img) VALUES "
                        "('0123', 'две' || char(10) || 'строки', -1, 255, -32768, 2147483647, "
                        "1234.5, 0.5, 0.1, '2024-03-01 10:20:30', "
                        "'{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}', X'0001FF', X'')");
        // The second row is all defaults, so null values are carried too.
        runStatement(d, "INSERT INTO \"Всё\" DEFAULT VALUES");
        // The unique index must arrive in the copy, under its own name.
        runStatement(d, "CREATE UNIQUE INDEX \"Всё_t\" ON \"Всё\" (t)");
        // A detail table referencing the base table. Its three rows point at record 2 twice and at
        // record 5.
        createDetailTable(d, SqliteDialect(), "Подъезды", ProductBaseTable);
        runStatement(d, "INSERT INTO \"Подъезды\" (\"№ записи\") VALUES (2), (2), (5)");
        // A two-column key with no counter. The copy must rebuild it and the order "a, b" must
        // sort both sides alike.
        runStatement(d, "CREATE TABLE \"Пары\" (a INTEGER, b TEXT(5), v DOUBLE, "
                        "PRIMARY KEY (a, b))");
        // 600 rows in one transaction. With a = i / 3 and b = i % 3, each a carries b "0", "1" and
        // "2". For example, i = 7 gives a = 2 and b = "1", with v = 1.75.
        runInTransaction(d, [&] {
            for (int i = 0; i < 600; ++i)
                runStatement(d, "INSERT INTO \"Пары\" VALUES (?, ?, ?)",
                             {i / 3, QString::number(i % 3), i * 0.25});
        });
        // The last site goes: its number is not given again, in any copy.
        runStatement(d, "DELETE FROM \"База изделий\" WHERE \"№\" = 8");
        // What an older version left in the file: the editor's tables are not carried.
        runStatement(d, "CREATE TABLE \"__Ключи\" (\"Ключ\" TEXT(16), \"№\" INTEGER)");
        runStatement(d, "INSERT INTO \"__Ключи\" VALUES ('0123', 1)");
    }
    // Returns the one server instance shared by these tests.
    PostgresServer& server() { return PostgresServer::shared(); }
    // A data link naming a new database on the server.
    QString serverLink(QString* database = nullptr) {
        const QString name = server().createDatabase();
        if (database)
            *database = name;
        const QString udl = folder.filePath(name + ".udl");
        server().writeDataLink(udl, name);
        return udl;
    }

    QTemporaryDir folder;
    WorkspaceFiles source;
};

TEST_F(DatabaseCopyTest, SqliteToPostgresAndBackIsEqualTableByTable) {
    QString database;
    const QString onServer = serverLink(&database);
    const ArmctlRun there = armctl({"db", "copy", source.udlPath, onServer});
    ASSERT_EQ(there.status, 0) << there.errors.toStdString();
    EXPECT_TRUE(there.output.contains("table База изделий: 7 rows"));
    // The 612 rows are 7 base rows, 2 rows in "Всё", 3 entrances and 600 pairs. The four tables
    // leave out "__Ключи".
    EXPECT_TRUE(there.output.contains("copied 4 tables, 612 rows"));

    // The backup: a SQLite file that does not exist yet.
    QDir(folder.path()).mkdir("back");
    const QString backUdl = folder.filePath("back/ZemkoARM.udl");
    // The back copy's link names a file in a folder of its own, and the copy must create that
    // file.
    writeDataLink(backUdl, DefaultDatabaseFileName);
    const ArmctlRun back = armctl({"db", "copy", onServer, backUdl});
    ASSERT_EQ(back.status, 0) << back.errors.toStdString();
    const QString backFile = folder.filePath("back/" + DefaultDatabaseFileName);

    // The order clause for each table, so that both shells list rows alike.
    const std::pair<const char*, const char*> tables[] = {
        {"База изделий", "\"№\""}, {"Всё", "\"№\""}, {"Подъезды", "\"№\""}, {"Пары", "a, b"}};
    for (const auto& [table, order] : tables) {
        const QString name = QString::fromUtf8(table);
        const QString original = sqliteTable(source.databasePath, name, order);
        EXPECT_FALSE(original.isEmpty()) << table;
        EXPECT_EQ(sqliteTable(backFile, name, order), original) << table;
        // The row count on the server must equal the source's count, table by table.
        EXPECT_EQ(server().psql(database, "SELECT count(*) FROM " + quoteIdentifier(name)),
                  sqliteValue(source.databasePath, "SELECT count(*) FROM " + quoteIdentifier(name)))
            << table;
    }
    // A missing image is spelled NULL, so it differs from an empty one. Each side then gives its
    // image as lower-case hex: encode in PostgreSQL and lower(hex()) in SQLite.
    const QString images =
        "SELECT \"№\" || ':' || CASE WHEN \"КФ\" IS NULL THEN 'NULL' ELSE %1 END FROM "
        "\"База изделий\" ORDER BY \"№\"";
    EXPECT_EQ(server().psql(database, images.arg("encode(\"КФ\", 'hex')")),
              sqliteValue(source.databasePath, images.arg("lower(hex(\"КФ\"))")));
    // to_regclass gives NULL when no such table exists, so "t" means the old editor table was left
    // behind.
    EXPECT_EQ(server().psql(database, "SELECT to_regclass('\"__Ключи\"') IS NULL"), "t");
    EXPECT_EQ(sqliteValue(backFile, "SELECT count(*) FROM sqlite_schema WHERE name = '__Ключи'"),
              "0");

    // Kinds, keys, references, indexes and counters arrive in both directions.
    DataLink originalLink = readDataLink(source.udlPath), backLink = readDataLink(backUdl);
    auto before = SiteEngine::open(originalLink, "copy-test-before");
    auto after = SiteEngine::open(backLink, "copy-test-after");
    for (const auto& [table, order] : tables) {
        const auto a = before->tableDefinition(QString::fromUtf8(table));
        const auto b = after->tableDefinition(QString::fromUtf8(table));
        ASSERT_EQ(a.columns.size(), b.columns.size()) << table;
        for (qsizetype i = 0; i < a.columns.size(); ++i) {
            EXPECT_EQ(a.columns[i].name, b.columns[i].name);
            EXPECT_EQ(a.columns[i].type, b.columns[i].type) << a.columns[i].name.toStdString();
        }
        EXPECT_EQ(a.key, b.key) << table;
        EXPECT_EQ(a.lastAutoNumber, b.lastAutoNumber) << table;
        ASSERT_EQ(a.references.size(), b.references.size()) << table;
        for (qsizetype i = 0; i < a.references.size(); ++i) {
            EXPECT_EQ(a.references[i].parent, b.references[i].parent);
            EXPECT_EQ(a.references[i].columns, b.references[i].columns);
            EXPECT_EQ(a.references[i].parentColumns, b.references[i].parentColumns);
        }
        QStringList indexesBefore, indexesAfter;
        for (const auto& index : a.indexes)
            indexesBefore << index.name + (index.unique ? "!" : "") + index.columns.join(',');
        for (const auto& index : b.indexes)
            indexesAfter << index.name + (index.unique ? "!" : "") + index.columns.join(',');
        indexesBefore.sort();
        indexesAfter.sort();
        EXPECT_EQ(indexesBefore, indexesAfter) << table;
    }
    // The counter stays at 8 even though record 8 was deleted in SetUp. The equal counters above
    // show that the copy keeps it too.
    EXPECT_EQ(before->lastAutoNumber(ProductBaseTable), 8);
}

TEST_F(DatabaseCopyTest, ATargetHoldingTheTablesIsRefusedUnlessReplaced) {
    QString database;
    const QString onServer = serverLink(&database);
    // The first copy into the empty database must succeed. The second copy then meets tables that
    // already exist.
    ASSERT_EQ(armctl({"db", "copy", source.udlPath, onServer}).status, 0);
    const ArmctlRun again = armctl({"db", "copy", source.udlPath, onServer});
    EXPECT_EQ(again.status, 1);
    // The refusal says in Russian that tables already exist, and it names the --replace option.
    EXPECT_TRUE(again.errors.contains("уже есть таблицы")) << again.errors.toStdString();
    EXPECT_TRUE(again.errors.contains("--replace"));
    const ArmctlRun replaced = armctl({"db", "copy", source.udlPath, onServer, "--replace"});
    EXPECT_EQ(replaced.status, 0) << replaced.errors.toStdString();
    // After the replace, the table holds 600 rows, not 1200.
    EXPECT_EQ(server().psql(database, "SELECT count(*) FROM \"Пары\""), "600");
    // A copy onto its own source is refused with status 1. A missing target argument gives status
    // 2.
    EXPECT_EQ(armctl({"db", "copy", source.udlPath, source.udlPath}).status, 1);
    EXPECT_EQ(armctl({"db", "copy", source.udlPath}).status, 2);

    // A value the server refuses: the copy is one transaction, nothing arrives.
    {
        ScopedDatabase db(source.databasePath, false);
        // 'вчера' goes into the datetime column of the all-defaults row.
        runStatement(db.db(), "UPDATE \"Всё\" SET dt = 'вчера' WHERE dt IS NULL");
    }
    QString empty;
    const ArmctlRun refused = armctl({"db", "copy", source.udlPath, serverLink(&empty)});
    EXPECT_EQ(refused.status, 1);
    // No table exists in the public schema afterwards: the rows already sent did not stay either.
    EXPECT_EQ(server().psql(empty, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"),
              "0");
}

} // namespace
} // namespace tkm::test
