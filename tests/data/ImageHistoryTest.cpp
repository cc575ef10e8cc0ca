// The image history on both engines, a SQLite file made by the product's own schema code and a
// database on a PostgreSQL server the tests start themselves: every change keeps the image it
// replaces in the same transaction, a deleted record keeps its entries, a restore is kept like
// any other change, and the engine's own shell reads the entries as they were written.

#include "data/ImageHistory.h"
#include "EngineWorkspace.h"
#include "ProductBaseFixture.h"
#include "core/Errors.h"
#include "data/DataLink.h"
#include "data/DatabaseCopy.h"
#include "data/DatabaseError.h"
#include "data/ProductBaseImport.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/SiteImages.h"
#include "data/Workspace.h"
#include "support/RequirePostgres.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tkm::test {
namespace {

// A fixed stamp with milliseconds lets the tests compare entry times exactly and match the shell's
// printed time.
const ChangeStamp stamp{QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::UTC),
                        QStringLiteral("ws-7"), QStringLiteral("ivanov")};

// Hex SHA-256, in the form the entries keep. Hashing an empty array gives the value expected when
// the record held nothing.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Returns the message of the AppError that action throws, or "no error" if nothing is thrown. Any
// other exception type escapes to the test.
template <class Action> std::string appErrorOf(Action action) {
    try {
        action();
    } catch (const AppError& error) {
        return error.what();
    }
    return "no error";
}

// Each test runs once per engine, with its own temporary folder, its own database and two site
// records whose keys are in sites.
class ImageHistoryTest : public testing::TestWithParam<EngineKind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The server check comes before openEngineWorkspace, as the workspace header asks.
        if (GetParam() == EngineKind::Postgres)
            TKM_REQUIRE_POSTGRES_SERVER();
        database = openEngineWorkspace(GetParam(), folder.path(), data).database;
        // Both records start with a null image, so their first change keeps an empty image as the
        // one it replaced.
        for (qint64& key : sites)
            key = data.engine().insertRecord(ProductBaseTable, {SiteImageField}, {QVariant()});
    }

    // Stores with the shared stamp and no device details, and returns the new entry's version
    // number. When expected is given, it is the value the record must still hold; otherwise
    // RecordConflict is thrown, as the failed-store test shows.
    qint64 store(int site, const std::optional<QByteArray>& image, const QString& action,
                 const std::optional<QVariant>& expected = std::nullopt) {
        return storeImageWithHistory(data, location(site), image, {action, {}, {}}, expected,
                                     stamp);
    }
    ImageLocation location(int site) const { return siteImageLocation(sites[site]); }
    QVariant stored(int site) {
        return data.engine().readField(ProductBaseTable, SiteImageField, sites[site]);
    }
    qsizetype entries(int site) { return imageHistory(data, location(site)).size(); }
    // What the engine's own shell prints for `sql`: sqlite3 or psql.
    QString shell(const QString& sql) {
        if (GetParam() == EngineKind::Postgres)
            return PostgresServer::shared().psql(database, sql);
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {database, sql});
        // A run longer than ten seconds fails this check, but the test still compares whatever
        // output arrived.
        EXPECT_TRUE(sqlite.waitForFinished(10000));
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir folder;
    QString database; // the SQLite file, or the server's database name
    SiteConnection data;
    // Filled in SetUp; index 0 is left untouched by most tests so that per-record separation can
    // be checked.
    qint64 sites[2] = {0, 0};
    // The two images differ in size and content, so entries can be told apart by size and hash.
    // The bytes of first are 'A', which is 0x41, hence the 4141 in the shell test.
    const QByteArray first = QByteArray(8192, 'A');
    const QByteArray second = QByteArray(100, 'B');
};

// Gives the instantiated tests the suffixes Sqlite and Postgres.
std::string engineName(const testing::TestParamInfo<EngineKind>& info) {
    return info.param == EngineKind::Sqlite ? "Sqlite" : "Postgres";
}

// Three changes to record 1, each keeping the image it replaced: the read keeps an empty image,
// the edit keeps first and the clear keeps second.
TEST_P(ImageHistoryTest, EachChangeKeepsTheImageItReplacesWithWhoWhenAndHow) {
    const qint64 read = storeImageWithHistory(
        data, location(1), first,
        {QStringLiteral("Прочитать"), QStringLiteral("DS1996"), QStringLiteral("B20000001996010C")},
        std::nullopt, stamp);
    const qint64 edit = store(1, second, QStringLiteral("Редактировать"));
    const qint64 clear = store(1, std::nullopt, QStringLiteral("Очистить"));
    EXPECT_TRUE(stored(1).isNull());
    // Record 0 was never changed, so history is kept per location.
    EXPECT_EQ(entries(0), 0);

    const struct {
        qint64 version;
        const char* action;
        QByteArray image; // what the record held before the change
    } expected[] = {
        {read, "Прочитать: DS1996 B20000001996010C", {}},
        {edit, "Редактировать", first},
        {clear, "Очистить", second},
    };
    const auto history = imageHistory(data, location(1));
    ASSERT_EQ(history.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < history.size(); ++i) {
        const auto& entry = history[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.action);
        EXPECT_EQ(entry.version, e.version);
        EXPECT_EQ(entry.location, location(1));
        EXPECT_EQ(entry.stamp.time, stamp.time);
        EXPECT_EQ(entry.stamp.workstation, "ws-7");
        EXPECT_EQ(entry.stamp.user, "ivanov");
        EXPECT_EQ(describeChange(entry.change), e.action);
        EXPECT_EQ(entry.size, e.image.size());
        EXPECT_EQ(entry.sha256, sha256(e.image));
        // imageOfVersion returns the replaced image, not the one the change wrote.
        EXPECT_EQ(imageOfVersion(data, entry.version), e.image);
    }
    // Version numbers grow in the order the changes were made.
    EXPECT_LT(read, edit);
    EXPECT_LT(edit, clear);
    // An empty image is an image, not a cleared field.
    store(1, QByteArray(), QStringLiteral("Прочитать"));
    EXPECT_FALSE(stored(1).isNull());
}

// Without a stamp, the entry gets the current UTC time, the host name and the user given by
// ChangeStamp::now.
TEST_P(ImageHistoryTest, ByDefaultTheStampIsNowHereAndThisUser) {
    // Starting one millisecond back leaves room for a stored time that is cut to milliseconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    storeImageWithHistory(data, location(0), first, {QStringLiteral("Прочитать"), {}, {}});
    // value(0) gives a default entry when the history is empty, so the checks below fail instead
    // of reading out of range.
    const auto entry = imageHistory(data, location(0)).value(0);
    EXPECT_GE(entry.stamp.time, before);
    EXPECT_LE(entry.stamp.time, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(entry.stamp.workstation, QSysInfo::machineHostName());
    EXPECT_FALSE(entry.stamp.user.isEmpty());
    EXPECT_EQ(entry.stamp.user, ChangeStamp::now().user);
}

TEST_P(ImageHistoryTest, AFailedStoreLeavesNeitherTheImageNorAnEntry) {
    // A history table that refuses the entry: the image stays out of the record too.
    data.engine().execute(QStringLiteral("CREATE TABLE \"__История_КФ\" (\"№\" INTEGER)"));
    EXPECT_THROW(store(1, first, QStringLiteral("Прочитать")), DatabaseError);
    EXPECT_TRUE(stored(1).isNull());
    // Dropping the refusing table lets the next store make the history table with its proper
    // columns.
    data.engine().execute(QStringLiteral("DROP TABLE \"__История_КФ\""));

    store(1, first, QStringLiteral("Прочитать"));
    // The record changed since the action read it: neither half happens.
    EXPECT_THROW(store(1, second, QStringLiteral("Прочитать"), QVariant(second)), RecordConflict);
    EXPECT_EQ(stored(1).toByteArray(), first);
    EXPECT_EQ(entries(1), 1);
    // A key with no record gives an AppError and leaves no entry under that location.
    EXPECT_EQ(appErrorOf([&] {
                  storeImageWithHistory(data, siteImageLocation(99), first,
                                        {QStringLiteral("Прочитать"), {}, {}});
              }),
              "Запись не найдена");
    EXPECT_TRUE(imageHistory(data, siteImageLocation(99)).isEmpty());
    // Nothing is left half-done: the next change, from what the record holds, goes through.
    store(1, second, QStringLiteral("Прочитать"), QVariant(first));
    EXPECT_EQ(entries(1), 2);
}

TEST_P(ImageHistoryTest, RestoreRoundTripIsKeptLikeAnyChange) {
    const qint64 held = store(1, first, QStringLiteral("Прочитать"));       // it held nothing
    const qint64 heldFirst = store(1, second, QStringLiteral("Прочитать")); // it held `first`
    // Restoring heldFirst writes back the image that version replaced, first, and adds its own
    // entry keeping second.
    restoreImageVersion(data, location(1), heldFirst, stamp);
    EXPECT_EQ(stored(1).toByteArray(), first);
    auto history = imageHistory(data, location(1));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(describeChange(history[2].change),
              QStringLiteral("Восстановить: версия %1").arg(heldFirst));
    EXPECT_EQ(imageOfVersion(data, history[2].version), second);

    // Restoring what the record held when it held nothing clears it again.
    restoreImageVersion(data, location(1), held, stamp);
    EXPECT_TRUE(stored(1).isNull());
    // The restore that cleared the record counts as the fourth entry.
    EXPECT_EQ(entries(1), 4);

    // A version of another record, or none at all, is refused and changes nothing.
    const qint64 other = store(0, first, QStringLiteral("Прочитать"));
    for (const qint64 version : {other, qint64(9999)})
        EXPECT_EQ(appErrorOf([&] { restoreImageVersion(data, location(1), version); }),
                  QStringLiteral("Версия %1 не найдена").arg(version).toStdString());
    EXPECT_TRUE(stored(1).isNull());
    EXPECT_EQ(entries(1), 4);
}

TEST_P(ImageHistoryTest, ADeletedRecordKeepsItsHistory) {
    const qint64 version = store(1, first, QStringLiteral("Прочитать"));
    store(1, second, QStringLiteral("Редактировать"));
    data.engine().deleteRecord(ProductBaseTable, sites[1]);
    EXPECT_FALSE(data.engine().recordExists(ProductBaseTable, sites[1]));
    const auto history = imageHistory(data, location(1));
    ASSERT_EQ(history.size(), 2);
    // history[1] is the edit, which kept first.
    EXPECT_EQ(imageOfVersion(data, history[1].version), first);
    // A version is found by its number alone, and its location is still reported after the record
    // is deleted.
    const auto found = findImageVersion(data, version);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->location, location(1));
    // ... and it is not restored into a record that is gone.
    EXPECT_EQ(appErrorOf([&] { restoreImageVersion(data, location(1), version); }),
              "Запись не найдена");
    EXPECT_EQ(entries(1), 2);
}

// Images an older import left as text are turned into bytes; the text is kept.
TEST_P(ImageHistoryTest, TheImportsConversionKeepsTheHexadecimalText) {
    // 8192 pairs cycling from 00 to ff make the hex text of an 8192-byte image.
    QString hex;
    for (int i = 0; i < 8192; ++i)
        hex += QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0'));
    // The field gets the text's memo form, and the history keeps exactly these bytes as the
    // replaced image.
    const QByteArray memo = memoStorageBytes(hex);
    data.engine().writeField(ProductBaseTable, SiteImageField, sites[0], memo);
    // One record is converted. The file name given here is what describeChange shows after the
    // import action.
    EXPECT_EQ(convertHexImages(data.engine(), ProductBaseTable, {}, QStringLiteral("old.ptr")), 1);
    EXPECT_EQ(stored(0).toByteArray().size(), 8192);
    const auto history = imageHistory(data, location(0));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(describeChange(history[0].change), "Импорт: old.ptr");
    EXPECT_EQ(imageOfVersion(data, history[0].version), memo);
}

TEST_P(ImageHistoryTest, AnImportedImageTellsWhereItCameFrom) {
    const QString base = folder.filePath("old.ptr");
    // Three sites: the first and third hold hex image text and the middle one has a null first
    // field, so only two are converted.
    writeProductBase(base, {{hexImageText()}, {QVariant(), 2, 2, "7a"}, {hexImageText()}});
    const auto result = importProductBase(data, base);
    ASSERT_EQ(result.converted, 2);
    // The three new sites follow the two of the fixture.
    const auto keyOf = [&](int site) {
        return data.engine()
            .queryValue(QStringLiteral("SELECT %1 FROM \"База изделий\" ORDER BY %1 LIMIT 1 "
                                       "OFFSET %2")
                            .arg(data.engine().recordKey(ProductBaseTable))
                            .arg(site))
            .toLongLong();
    };
    for (const int site : {2, 4}) {
        const auto history = imageHistory(data, siteImageLocation(keyOf(site)));
        ASSERT_EQ(history.size(), 1) << site;
        EXPECT_EQ(describeChange(history[0].change), "Импорт: " + base);
        EXPECT_EQ(history[0].size, 0) << "the record held no image before";
    }
    // The middle site had no image text, so no conversion happened and no entry was written.
    EXPECT_TRUE(imageHistory(data, siteImageLocation(keyOf(3))).isEmpty());
}

TEST_P(ImageHistoryTest, AHiddenTableOfTheEnginesTypesThatItsShellReads) {
    // Made with the first entry, so that a new database holds only the sites.
    EXPECT_FALSE(data.tableNames().contains(ImageHistoryTable));
    store(1, first, QStringLiteral("Прочитать"));
    store(1, second, QStringLiteral("Редактировать"));
    EXPECT_TRUE(data.tableNames().contains(ImageHistoryTable));
    // browsableTables leaves the history table out of the tables a user can browse.
    EXPECT_FALSE(browsableTables(data.tableNames()).contains(ImageHistoryTable));
    QMap<QString, ColumnKind> kinds;
    for (const auto& column : data.engine().columns(ImageHistoryTable))
        kinds[column.name] = column.type.kind;
    EXPECT_EQ(kinds.value("№"), ColumnKind::AutoNumber);
    EXPECT_EQ(kinds.value("Время"), ColumnKind::Date);
    EXPECT_EQ(kinds.value("КФ"), ColumnKind::LongBinary);

    const bool postgres = GetParam() == EngineKind::Postgres;
    // Only SQLite needs a shell on the path; psql is reached through the test server.
    if (!postgres && QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    // The dialects differ in their byte-length and hex functions. The PostgreSQL hex is
    // upper-cased to match what SQLite's hex prints.
    const QString length = postgres ? QStringLiteral("octet_length") : QStringLiteral("length");
    const QString head = postgres ? QStringLiteral("upper(encode(substr(\"КФ\", 1, 2), 'hex'))")
                                  : QStringLiteral("hex(substr(\"КФ\", 1, 2))");
    // Each shell prints the stamp's time in its own way: PostgreSQL as a plain timestamp, SQLite
    // as ISO text ending in Z.
    const QString time = postgres ? QStringLiteral("2024-05-01 10:20:30.123")
                                  : QStringLiteral("2024-05-01T10:20:30.123Z");
    // In the first row the read replaced nothing, so the size is 0 and both the length and the
    // head print empty. In the second row the edit replaced first: 8192 bytes starting 4141.
    EXPECT_EQ(shell(QStringLiteral("SELECT \"Запись\", \"Действие\", \"Время\", "
                                   "\"Рабочее место\", \"Размер\", %1(\"КФ\"), %2 "
                                   "FROM \"__История_КФ\" ORDER BY \"№\"")
                        .arg(length, head)),
              QStringLiteral("%1|Прочитать|%2|ws-7|0||\n%1|Редактировать|%2|ws-7|8192|8192|4141")
                  .arg(sites[1])
                  .arg(time));
}

// A workstation's file moved to the server and back keeps every version under its number.
TEST(ImageHistoryCopy, TheHistoryGoesAlongWithADatabaseCopy) {
    TKM_REQUIRE_POSTGRES_SERVER();
    QTemporaryDir folder;
    const auto files = createWorkspace(folder.filePath("file"), true);
    QList<ImageVersion> before;
    {
        SiteConnection data;
        data.open(files.udlPath);
        // The current image is read first, so the second store puts it back as it was.
        const QByteArray image = data.readBlob(ProductBaseTable, SiteImageField, 1);
        storeImageWithHistory(data, siteImageLocation(1), QByteArray(8192, 'x'),
                              {QStringLiteral("Прочитать"), {}, {}}, std::nullopt, stamp);
        storeImageWithHistory(data, siteImageLocation(1), image,
                              {QStringLiteral("Восстановить"), {}, {}}, std::nullopt, stamp);
        // These two entries are the reference that both copies must reproduce.
        before = imageHistory(data, siteImageLocation(1));
        ASSERT_EQ(before.size(), 2);
    }
    auto& server = PostgresServer::shared();
    const QString onServer = folder.filePath("server.udl");
    // A fresh server database, with its own data link, receives the first copy.
    server.writeDataLink(onServer, server.createDatabase());
    copySiteDatabase(files.udlPath, onServer, false);
    QDir(folder.path()).mkdir("back");
    const QString back = folder.filePath("back/ZemkoARM.udl");
    // The copy back goes to a new SQLite file in another folder, so it cannot reuse the original.
    writeDataLink(back, DefaultDatabaseFileName);
    copySiteDatabase(onServer, back, false);

    for (const QString& udl : {onServer, back}) {
        SiteConnection data;
        data.open(udl);
        const auto after = imageHistory(data, siteImageLocation(1));
        ASSERT_EQ(after.size(), before.size()) << udl.toStdString();
        for (qsizetype i = 0; i < after.size(); ++i) {
            // Numbers, times and hashes survive both copies, and each version's image keeps its
            // recorded size.
            EXPECT_EQ(after[i].version, before[i].version);
            EXPECT_EQ(after[i].stamp.time, before[i].stamp.time);
            EXPECT_EQ(after[i].sha256, before[i].sha256);
            EXPECT_EQ(imageOfVersion(data, after[i].version).size(), before[i].size);
        }
        // The numbering goes on after the copied versions.
        EXPECT_GT(storeImageWithHistory(data, siteImageLocation(1), QByteArray(10, 'y'),
                                        {QStringLiteral("Прочитать"), {}, {}}),
                  before.last().version);
    }
}

// Every TEST_P above runs once on SQLite and once on PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ImageHistoryTest,
                         testing::Values(EngineKind::Sqlite, EngineKind::Postgres), engineName);

} // namespace
} // namespace tkm::test
