// Converting Jet files into new SQLite workspaces, checked against the Jet reader itself.

#include "data/JetConversion.h"

#include "core/Errors.h"
#include "data/DataLink.h"
#include "data/ProductBaseSource.h"
#include "data/Schema.h"
#include "data/SchemaEditing.h"
#include "data/SiteConnection.h"
#include "data/SiteDatabase.h"
#include "jet/JetSamples.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tkm::test {
namespace {

QString sample(const char* name) {
    return QStringLiteral(JET_SAMPLES "/") + QString::fromLatin1(name);
}

// One row as comparable text: numbers as numbers, booleans as 0/1, bytes in hexadecimal.
QString rowText(const QVariantList& row, const QList<SourceColumn>& columns) {
    QStringList cells;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const auto kind = columns[i].type.kind;
        if (row[i].isNull())
            cells << QStringLiteral("<null>");
        else if (kind == ColumnKind::Money || kind == ColumnKind::Double ||
                 kind == ColumnKind::Single)
            cells << QString::number(row[i].toDouble(), 'g', 12);
        else if (kind == ColumnKind::Boolean)
            cells << QString::number(row[i].toBool());
        else if (kind == ColumnKind::LongBinary || kind == ColumnKind::Binary)
            cells << QString::fromLatin1(row[i].toByteArray().toHex());
        else
            cells << row[i].toString();
    }
    return cells.join(QLatin1Char('|'));
}

class JetConversionTest : public testing::Test {
  protected:
    void SetUp() override { SKIP_OR_FAIL_WITHOUT_SAMPLE(sample("nwind.mdb").toStdString()); }
    QTemporaryDir folder;
};

TEST_F(JetConversionTest, EveryTableRowAndValueArrives) {
    const auto result = convertJetSiteDatabase(sample("nwind.mdb"), folder.path());
    auto jet = openSourceDatabase(sample("nwind.mdb"));
    EXPECT_EQ(result.tables, jet->tables().size());
    EXPECT_EQ(readDataLink(result.files.udlPath).databasePath, result.files.databasePath);

    ScopedDatabase converted(result.files.databasePath, false);
    const auto& db = converted.db();
    for (const auto& table : jet->tables()) {
        auto source = jet->table(table);
        const auto columns = tableColumns(db, table);
        ASSERT_EQ(columns.size(), source->columns().size()) << table.toStdString();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const auto& from = source->columns()[i];
            EXPECT_EQ(columns[i].name, from.name);
            EXPECT_EQ(columns[i].primaryKey, from.primaryKey) << from.name.toStdString();
            if (from.type.kind != ColumnKind::AutoNumber || from.primaryKey) {
                EXPECT_EQ(columns[i].type, from.type) << from.name.toStdString();
            }
        }
        // The same rows with the same values; images and memos byte for byte. Rows are
        // compared as sorted texts: an integer key orders the converted table by itself.
        QStringList expected, got;
        QVariantList row;
        while (source->next(row))
            expected << rowText(row, source->columns());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table)));
        while (query.next()) {
            row.clear();
            for (qsizetype i = 0; i < columns.size(); ++i)
                row << query.value(static_cast<int>(i));
            got << rowText(row, source->columns());
        }
        expected.sort();
        got.sort();
        EXPECT_EQ(got, expected) << table.toStdString();
    }
    // Keys and counters work on: the next category gets the next number.
    runStatement(db, "INSERT INTO Categories (CategoryName) VALUES ('Новая')");
    QSqlQuery max(db);
    ASSERT_TRUE(max.exec("SELECT max(CategoryID) FROM Categories") && max.next());
    EXPECT_EQ(max.value(0).toInt(), 9);
    // The editor's work tables belong to each connection, not to the file.
    EXPECT_FALSE(tableNames(db).contains(KeysTable));
    // The file's relationships become references, so a referenced table is not dropped.
    EXPECT_TRUE(referencingTables(db, "Orders").contains("Order Details"));
    EXPECT_THROW(dropTable(db, SqliteDialect(), "Orders"), AppError);
}

TEST_F(JetConversionTest, TheWorkspaceOpensAndRefusesToBeOverwritten) {
    const auto result = convertJetSiteDatabase(sample("DateTestDatabase.mdb"), folder.path());
    SiteConnection module;
    module.open(result.files.udlPath);
    QSqlQuery query(module.database());
    ASSERT_TRUE(query.exec("SELECT DateCol, LongTextCol FROM DateTest ORDER BY IDCol") &&
                query.next());
    EXPECT_EQ(query.value(1).toString(), "Hello");
    module.close();

    EXPECT_THROW(convertJetSiteDatabase(sample("nwind.mdb"), folder.path()), AppError);
    // Not a Jet file: nothing is created.
    QTemporaryDir other;
    EXPECT_THROW(convertJetSiteDatabase(result.files.databasePath, other.path()), AppError);
    EXPECT_TRUE(QDir(other.path()).isEmpty());
}

TEST_F(JetConversionTest, AFailedConversionLeavesNothingAndARetryWorks) {
    // A data page of "Order Details" (78 of its rows) zeroed in a copy of the sample.
    const QString damaged = QDir(folder.path()).filePath("damaged.mdb");
    ASSERT_TRUE(QFile::copy(sample("nwind.mdb"), damaged));
    QFile file(damaged);
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(418 * 2048);
    file.write(QByteArray(2048, '\0'));
    file.close();
    // What a conversion killed earlier left beside the workspace.
    const QString workspace = QDir(folder.path()).filePath("ws");
    const QString leftover = workspace + QStringLiteral(".999999999.part");
    ASSERT_TRUE(QDir().mkpath(leftover));

    try {
        convertJetSiteDatabase(damaged, workspace);
        FAIL() << "a damaged file was converted";
    } catch (const AppError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Файл \"" + damaged.toStdString() +
                      "\" повреждён или не читается (таблица Order Details: прочитано 2077 строк "
                      "из 2155)");
    }
    // Nothing of the failed conversion is left, and the earlier leftover is gone too.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"damaged.mdb"});

    const auto result = convertJetSiteDatabase(sample("nwind.mdb"), workspace);
    EXPECT_EQ(result.files.databasePath, QDir(workspace).filePath("ZemkoARM.sqlite"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"damaged.mdb", "ws"}));

    // Into a folder that holds other files, the two files are added beside them.
    const QString shared = QDir(folder.path()).filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile(QDir(shared).filePath("notes.txt")).open(QIODevice::WriteOnly);
    convertJetSiteDatabase(sample("DateTestDatabase.mdb"), shared);
    EXPECT_EQ(QDir(shared).entryList(QDir::Files),
              (QStringList{"notes.txt", "ZemkoARM.sqlite", "ZemkoARM.udl"}));

    EXPECT_EQ(QString::fromUtf8([&] {
                  try {
                      convertJetSiteDatabase(folder.filePath("absent.mdb"), workspace + "2");
                  } catch (const AppError& error) {
                      return std::string(error.what());
                  }
                  return std::string();
              }()),
              QStringLiteral("Файл \"%1\" не найден").arg(folder.filePath("absent.mdb")));
}

TEST_F(JetConversionTest, AWorkspaceNamingAJetFileIsToldHowToConvertIt) {
    const QString udl = QDir(folder.path()).filePath("ZemkoARM.udl");
    writeDataLink(udl, sample("DateTestDatabase.mdb"), "Microsoft.Jet.OLEDB.4.0");
    SiteConnection module;
    try {
        module.open(udl);
        FAIL() << "a Jet file was opened";
    } catch (const AppError& error) {
        EXPECT_NE(std::string(error.what()).find("armctl db convert"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace tkm::test
