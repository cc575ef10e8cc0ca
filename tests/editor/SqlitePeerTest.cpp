// The editor's work tables are the connection's own: the sqlite3 shell, reading the file while
// the editor works, finds none of them and a sound file. On the connection they keep key and
// code texts that look like numbers as texts, ticks as the database's true value, rows in
// their order.

#include "EditorFixture.h"

#include "data/SiteEngine.h"

#include <QProcess>
#include <QSqlRecord>
#include <QStandardPaths>

namespace tkm::test {

namespace {

QString shell(const QString& database, const QString& statement) {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, statement});
    EXPECT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(EditorTest, WorkTablesStayOutOfTheFileAndKeepTheirValues) {
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    load(callPanelImage(1, "HA510", [](ByteImage& p) {
        p[96] = 0x15, p[97] = 0x08;                           // flat 1: PF010 0815
        p[96 + 5] = 0x23, p[96 + 6] = 0x01, p[96 + 7] = 0x00; // flat 1, slot 1: key 000123
    }));
    edit(form->keysTable(), 8, "Ключ", QStringLiteral("004200"));
    form->roomsTable().setData(form->roomsTable().index(1, 2), Qt::Checked, Qt::CheckStateRole);

    const QString db = files.databasePath;
    EXPECT_EQ(
        shell(db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name LIKE '\\_\\_%' "
                                 "ESCAPE '\\'")),
        "0");
    EXPECT_EQ(shell(db, QStringLiteral("PRAGMA integrity_check")), "ok");

    const auto text = [this](const char* statement) {
        QStringList fields;
        auto query = data.engine().query(QString::fromUtf8(statement));
        EXPECT_TRUE(query.next()) << statement;
        for (int i = 0; i < query.record().count(); ++i)
            fields << query.value(i).toString();
        return fields.join(QLatin1Char('|'));
    };
    EXPECT_EQ(text("SELECT typeof(\"Ключ\"), \"Ключ\", \"№\" FROM \"__Ключи\" ORDER BY rowid "
                   "LIMIT 1"),
              "text|000123|1");
    EXPECT_EQ(text("SELECT \"Ключ\", \"№\" FROM \"__Ключи\" ORDER BY rowid LIMIT 1 OFFSET 8"),
              "004200|2");
    EXPECT_EQ(text("SELECT typeof(PF010), PF010 FROM \"__Квартиры\" ORDER BY rowid LIMIT 1"),
              "text|0815");
    EXPECT_EQ(text("SELECT \"№\", PF020 FROM \"__Квартиры\" WHERE PF020 <> 0"), "2|-1");
}

} // namespace tkm::test
