// The image history on a workspace made by the product's own schema code: every change keeps
// the image it replaces in the same transaction, a deleted record keeps its entries, a restore
// is kept like any other change, and the sqlite3 shell reads the entries as they were written.

#include "data/ImageHistory.h"
#include "WorkspaceFixture.h"
#include "data/DataErrors.h"
#include "data/ProductBaseImport.h"
#include "data/Schema.h"
#include "data/SiteImages.h"

#include <QCryptographicHash>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>

namespace tkm::test {
namespace {

const ChangeStamp stamp{QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123), Qt::UTC),
                        QStringLiteral("ws-7"), QStringLiteral("ivanov")};

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

template <class Action> std::string appErrorOf(Action action) {
    try {
        action();
    } catch (const AppError& error) {
        return error.what();
    }
    return "no error";
}

class ImageHistoryTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        openModule();
        addSites(2, 0);
    }

    qint64 store(qint64 record, const QByteArray& image, const QString& action) {
        return storeImageWithHistory(module, siteImageLocation(record), image, {action, {}, {}},
                                     stamp);
    }
    QVariant stored(qint64 record) {
        QSqlQuery query(module.database());
        query.prepare("SELECT \"КФ\" FROM \"База изделий\" WHERE rowid = ?");
        query.addBindValue(record);
        return query.exec() && query.next() ? query.value(0) : QVariant(QStringLiteral("gone"));
    }
    qsizetype entries(qint64 record) {
        return imageHistory(module, siteImageLocation(record)).size();
    }

    const QByteArray first = QByteArray(8192, 'A');
    const QByteArray second = QByteArray(100, 'B');
};

TEST_F(ImageHistoryTest, EachChangeKeepsTheImageItReplacesWithWhoWhenAndHow) {
    const qint64 read = storeImageWithHistory(
        module, siteImageLocation(2), first,
        {QStringLiteral("Прочитать"), QStringLiteral("DS1996"), QStringLiteral("B20000001996010C")},
        stamp);
    const qint64 edit = store(2, second, QStringLiteral("Редактировать"));
    const qint64 clear = store(2, QByteArray(), QStringLiteral("Очистить"));
    EXPECT_TRUE(stored(2).isNull());
    EXPECT_EQ(entries(1), 0);

    const struct {
        qint64 version;
        const char* action;
        QByteArray image; // what the record held before the change
    } expected[] = {
        {read, "Прочитать: DS1996 B20000001996010C", {}},
        {edit, "Редактировать", first},
        {clear, "Очистить", second},
    };
    const auto history = imageHistory(module, siteImageLocation(2));
    ASSERT_EQ(history.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < history.size(); ++i) {
        const auto& entry = history[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.action);
        EXPECT_EQ(entry.version, e.version);
        EXPECT_EQ(entry.location, siteImageLocation(2));
        EXPECT_EQ(entry.stamp.time, stamp.time);
        EXPECT_EQ(entry.stamp.workstation, "ws-7");
        EXPECT_EQ(entry.stamp.user, "ivanov");
        EXPECT_EQ(describeChange(entry.change), e.action);
        EXPECT_EQ(entry.size, e.image.size());
        EXPECT_EQ(entry.sha256, sha256(e.image));
        EXPECT_EQ(imageOfVersion(module, entry.version), e.image);
    }
    EXPECT_LT(read, edit);
    EXPECT_LT(edit, clear);
}

TEST_F(ImageHistoryTest, ByDefaultTheStampIsNowHereAndThisUser) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    storeImageWithHistory(module, siteImageLocation(1), first,
                          {QStringLiteral("Прочитать"), {}, {}});
    const auto entry = imageHistory(module, siteImageLocation(1)).value(0);
    EXPECT_GE(entry.stamp.time, before);
    EXPECT_LE(entry.stamp.time, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(entry.stamp.workstation, QSysInfo::machineHostName());
    EXPECT_FALSE(entry.stamp.user.isEmpty());
    EXPECT_EQ(entry.stamp.user, ChangeStamp::now().user);
}

TEST_F(ImageHistoryTest, AFailedStoreLeavesNeitherTheImageNorAnEntry) {
    store(2, first, QStringLiteral("Прочитать"));
    // The engine refuses either half of the change.
    const char* refusals[] = {
        "CREATE TRIGGER refuse BEFORE INSERT ON \"__История_КФ\" "
        "BEGIN SELECT RAISE(ABORT, 'диск полон'); END",
        "CREATE TRIGGER refuse BEFORE UPDATE ON \"База изделий\" "
        "BEGIN SELECT RAISE(ABORT, 'диск полон'); END",
    };
    for (const char* refusal : refusals) {
        SCOPED_TRACE(refusal);
        run(QString::fromUtf8(refusal));
        EXPECT_THROW(store(2, second, QStringLiteral("Прочитать")), DatabaseError);
        run("DROP TRIGGER refuse");
        EXPECT_EQ(stored(2).toByteArray(), first);
        EXPECT_EQ(entries(2), 1);
    }
    EXPECT_EQ(appErrorOf([&] { store(99, first, QStringLiteral("Прочитать")); }),
              "Запись не найдена");
    EXPECT_EQ(entries(99), 0);
    // Nothing is left half-done: the next change goes through.
    store(2, second, QStringLiteral("Прочитать"));
    EXPECT_EQ(entries(2), 2);
}

TEST_F(ImageHistoryTest, RestoreRoundTripIsKeptLikeAnyChange) {
    const qint64 held = store(2, first, QStringLiteral("Прочитать"));       // record held nothing
    const qint64 heldFirst = store(2, second, QStringLiteral("Прочитать")); // it held `first`
    restoreImageVersion(module, siteImageLocation(2), heldFirst, stamp);
    EXPECT_EQ(stored(2).toByteArray(), first);
    auto history = imageHistory(module, siteImageLocation(2));
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(describeChange(history[2].change),
              QStringLiteral("Восстановить: версия %1").arg(heldFirst));
    EXPECT_EQ(imageOfVersion(module, history[2].version), second);

    // Restoring what the record held when it held nothing clears it again.
    restoreImageVersion(module, siteImageLocation(2), held, stamp);
    EXPECT_TRUE(stored(2).isNull());
    EXPECT_EQ(entries(2), 4);

    // A version of another record, or none at all, is refused and changes nothing.
    const qint64 other = store(1, first, QStringLiteral("Прочитать"));
    for (const qint64 version : {other, qint64(9999)}) {
        EXPECT_EQ(appErrorOf([&] { restoreImageVersion(module, siteImageLocation(2), version); }),
                  QStringLiteral("Версия %1 не найдена").arg(version).toStdString());
    }
    EXPECT_TRUE(stored(2).isNull());
    EXPECT_EQ(entries(2), 4);
}

TEST_F(ImageHistoryTest, ADeletedRecordKeepsItsHistory) {
    const qint64 version = store(2, first, QStringLiteral("Прочитать"));
    store(2, second, QStringLiteral("Редактировать"));
    run("DELETE FROM \"База изделий\" WHERE rowid = 2");
    EXPECT_EQ(stored(2).toString(), "gone");
    const auto history = imageHistory(module, siteImageLocation(2));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(imageOfVersion(module, history[1].version), first);
    const auto found = findImageVersion(module, version);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->location, siteImageLocation(2));
    // ... and it is not restored into a record that is gone.
    EXPECT_EQ(appErrorOf([&] { restoreImageVersion(module, siteImageLocation(2), version); }),
              "Запись не найдена");
    EXPECT_EQ(entries(2), 2);
}

TEST_F(ImageHistoryTest, TheImportsConversionKeepsTheHexadecimalText) {
    QString hex;
    for (int i = 0; i < 8192; ++i)
        hex += QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0'));
    const QByteArray memo = memoStorageBytes(hex);
    run("UPDATE \"База изделий\" SET \"КФ\" = ? WHERE rowid = 1", {memo});
    EXPECT_EQ(convertHexImages(module.database(), module.dialect(), ProductBaseTable, {},
                               QStringLiteral("old.ptr")),
              1);
    EXPECT_EQ(stored(1).toByteArray().size(), 8192);
    const auto history = imageHistory(module, siteImageLocation(1));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(describeChange(history[0].change), "Импорт: old.ptr");
    EXPECT_EQ(imageOfVersion(module, history[0].version), memo);
}

TEST_F(ImageHistoryTest, HiddenTableOfDeclaredTypesThatTheSqlite3ShellReads) {
    run("DROP TABLE \"__История_КФ\"");
    module.close();
    openModule(); // an older database gets the table
    EXPECT_TRUE(tableNames(module.database()).contains(ImageHistoryTable));
    EXPECT_FALSE(browsableTables(tableNames(module.database())).contains(ImageHistoryTable));
    QMap<QString, ColumnKind> kinds;
    for (const auto& column : tableColumns(module.database(), ImageHistoryTable))
        kinds[column.name] = column.type.kind;
    EXPECT_EQ(kinds.value("№"), ColumnKind::AutoNumber);
    EXPECT_EQ(kinds.value("Время"), ColumnKind::Date);
    EXPECT_EQ(kinds.value("КФ"), ColumnKind::LongBinary);

    store(2, first, QStringLiteral("Прочитать"));
    store(2, second, QStringLiteral("Редактировать"));
    module.close();
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "no sqlite3 shell";
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {files.databasePath,
                 "SELECT \"Запись\", \"Действие\", \"Время\", \"Рабочее место\", \"Размер\", "
                 "length(\"КФ\"), hex(substr(\"КФ\", 1, 2)), typeof(\"КФ\") FROM \"__История_КФ\" "
                 "ORDER BY \"№\""});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(),
              "2|Прочитать|2024-05-01T10:20:30.123Z|ws-7|0|||null\n"
              "2|Редактировать|2024-05-01T10:20:30.123Z|ws-7|8192|8192|4141|blob");
}

} // namespace
} // namespace tkm::test
