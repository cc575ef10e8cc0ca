#include "WorkspaceFixture.h"
#include "data/DataLink.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"
#include "data/SiteEngine.h"
#include "image/FormatRecognition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <map>

using namespace tkm;
using tkm::test::WorkspaceTest;

namespace {

std::string openError(SiteConnection& module, const QString& udl) {
    try {
        module.open(udl);
    } catch (const AppError& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST_F(WorkspaceTest, OpensWithEitherProviderName) {
    for (const char* provider : {"Microsoft.Jet.OLEDB.4.0", "SQLite"}) {
        writeDataLink(files.udlPath, DefaultDatabaseFileName, QString::fromLatin1(provider));
        module.open(files.udlPath);
        EXPECT_TRUE(module.isConnected()) << provider;
        EXPECT_TRUE(tableNames(module.database()).contains(ProductBaseTable));
        module.close();
        EXPECT_FALSE(module.isConnected());
    }
}

TEST_F(WorkspaceTest, OpeningFailuresExplainThemselvesAndCreateNothing) {
    const QString missingDb = folder.filePath("gone.sqlite");
    const QString jetFile = folder.filePath("old.mdb");
    QFile jet(jetFile);
    ASSERT_TRUE(jet.open(QIODevice::WriteOnly));
    jet.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\0'));
    jet.close();
    // A copy of the workspace's database whose catalog page is garbled after its header.
    const QString damaged = folder.filePath("damaged.sqlite");
    ASSERT_TRUE(QFile::copy(files.databasePath, damaged));
    QFile garble(damaged);
    ASSERT_TRUE(garble.open(QIODevice::ReadWrite));
    garble.seek(100);
    garble.write(QByteArray(1000, '\x5A'));
    garble.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.sqlite"));

    const struct {
        const char* name;
        QString dataSource;
        QString provider;
        const char* expected;
    } cases[] = {
        {"missing database", "gone.sqlite", "SQLite", "не найден"},
        {"jet file", "old.mdb", "Microsoft.Jet.OLEDB.4.0", "преобразовать"},
        {"not a database", "ZemkoARM.udl", "SQLite", "не является базой данных"},
        {"no access", "folder.sqlite", "SQLite", "Нет доступа к файлу базы данных"},
        {"damaged database", "damaged.sqlite", "SQLite", "База данных повреждена: "},
        {"unknown provider", DefaultDatabaseFileName, "SQLOLEDB", "не поддерживается"},
    };
    for (const auto& c : cases) {
        writeDataLink(files.udlPath, c.dataSource, c.provider);
        EXPECT_NE(openError(module, files.udlPath).find(c.expected), std::string::npos) << c.name;
        EXPECT_FALSE(module.isConnected()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(missingDb));
    EXPECT_NE(openError(module, folder.filePath("nothing.udl")).find("Не найден"),
              std::string::npos);
}

TEST_F(WorkspaceTest, EditorTablesBelongToTheConnectionNotToTheFile) {
    openModule();
    // An older database kept them in the file; they stay there, hidden and unused.
    run("CREATE TABLE \"__Ключи\" (\"Ключ\" TEXT(16), \"№\" INTEGER, \"Код\" INTEGER)");
    module.close();
    openModule();
    const auto keyColumns = module.engine().columns(KeysTable);
    ASSERT_EQ(keyColumns.size(), 3);
    EXPECT_EQ(keyColumns[0].name, "Ключ");
    EXPECT_GE(keyColumns[0].type.size, 16);
    EXPECT_EQ(keyColumns[1].name, "№");
    EXPECT_EQ(keyColumns[2].name, "Код вызова");
    EXPECT_EQ(keyColumns[2].type.kind, ColumnKind::Integer);
    EXPECT_FALSE(module.tableNames().contains(AdditionKeysTable));
    module.executeSql("INSERT INTO \"__Ключи\" VALUES (?, ?, ?)", {}, {"0123", 1, 2});
    const auto count = [&](const char* table) {
        return module.engine()
            .queryValue(QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table))
            .toInt();
    };
    EXPECT_EQ(count("temp.\"__Ключи\""), 1);
    EXPECT_EQ(count("main.\"__Ключи\""), 0);
}

// A long statement calls the idle callback while it runs, and nothing can start another
// database operation from inside it.
TEST_F(WorkspaceTest, ExecuteSqlStaysResponsiveAndRefusesNesting) {
    openModule();
    int idleCalls = 0;
    std::string nestedError;
    module.executeSql(
        "CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 200000) SELECT i FROM n",
        [&] {
            ++idleCalls;
            EXPECT_TRUE(module.isBusy());
            try {
                module.executeSql("DELETE FROM big");
            } catch (const AppError& error) {
                nestedError = error.what();
            }
        });
    EXPECT_GT(idleCalls, 0);
    EXPECT_NE(nestedError.find("занята"), std::string::npos);
    EXPECT_FALSE(module.isBusy());
    EXPECT_THROW(module.executeSql("SELECT * FROM nowhere", {}), DatabaseError);
    EXPECT_FALSE(module.isBusy());
    module.executeSql("INSERT INTO \"__Ключи\" VALUES (?, ?, ?)", {},
                      {QStringLiteral("0123"), 1, 2});
}

TEST_F(WorkspaceTest, BlobsAreReadAndWrittenByRowid) {
    openModule();
    addSites(2, 0);
    const QByteArray image(8192, char(0xA5));
    module.writeBlob(ProductBaseTable, "КФ", 2, image);
    EXPECT_EQ(module.readBlob(ProductBaseTable, "КФ", 2), image);
    EXPECT_TRUE(module.readBlob(ProductBaseTable, "КФ", 1).isEmpty());
}

TEST(Workspace, DemoWorkspaceHoldsOneImageOfEachLayoutAndRefusesToOverwrite) {
    QTemporaryDir dir;
    const auto files = createWorkspace(dir.filePath("ws"), true);
    {
        ScopedDatabase database(files.databasePath, false);
        QSqlQuery query(database.db());
        ASSERT_TRUE(query.exec("SELECT \"Модель\", \"КФ\" FROM \"База изделий\" ORDER BY \"№\""));
        std::map<QString, QByteArray> images;
        int withoutImage = 0;
        while (query.next()) {
            if (query.value(1).isNull())
                ++withoutImage;
            else
                images[query.value(0).toString()] = query.value(1).toByteArray();
        }
        EXPECT_EQ(withoutImage, 1);
        const std::pair<const char*, ImageFormat> expected[] = {
            {"KBX", ImageFormat::Kbx},         {"MK510", ImageFormat::CallPanel},
            {"MK610", ImageFormat::CallPanel}, {"MK620", ImageFormat::CallPanel},
            {"MK513", ImageFormat::CallPanel}, {"KS700", ImageFormat::Ks700},
        };
        for (const auto& [model, format] : expected) {
            const auto& image = images[QString::fromLatin1(model)];
            ASSERT_EQ(image.size(), 8192) << model;
            EXPECT_EQ(recogniseFormat({reinterpret_cast<const uint8_t*>(image.data()), 8192}),
                      format)
                << model;
        }
        EXPECT_EQ(images["DS1977"].size(), 32704);
    }
    EXPECT_THROW(createWorkspace(dir.filePath("ws"), false), AppError);
}
