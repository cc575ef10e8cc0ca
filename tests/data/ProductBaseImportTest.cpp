// Import of the older product's bases into "База изделий" of a real site database.

#include "data/ProductBaseImport.h"

#include "ProductBaseFixture.h"
#include "WorkspaceFixture.h"
#include "data/DatabaseError.h"
#include "data/HexImage.h"
#include "data/ProductBaseSource.h"
#include "data/Schema.h"
#include "jet/JetSamples.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tkm::test {
namespace {

// Each test opens the site database first and keeps the base file path inside the test's temporary
// folder.
class ProductBaseImportTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        openModule();
        basePath = QDir(folder.path()).filePath("base.ptr");
    }
    // Each call appends the base's rows to the site table again and does not replace earlier
    // imports.
    ImportResult import() { return importProductBase(module, basePath); }
    // The imported records in order: column -> value.
    QList<QVariantMap> records() {
        QSqlQuery query(module.database());
        // Ordering by the autonumber returns rows in the order they were appended.
        EXPECT_TRUE(query.exec("SELECT * FROM \"База изделий\" ORDER BY \"№\""));
        QList<QVariantMap> rows;
        while (query.next()) {
            QVariantMap row;
            for (int i = 0; i < query.record().count(); ++i)
                row[query.record().fieldName(i)] = query.value(i);
            rows << row;
        }
        return rows;
    }

    QString basePath;
};

// The decoded form of hexImageText: byte i is (i * 7) & 0xFF, so byte 37 is 3.
QByteArray expectedImage() {
    QByteArray image(BinaryImageBytes, 0);
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 7) & 0xFF);
    return image;
}

TEST_F(ProductBaseImportTest, AppendsEachTimeAndConvertsOnlyTheNewImages) {
    // An upper-case text with a blank in place of the first digit still counts as an image.
    // Decoding therefore accepts either case and this blank.
    QString upperWithBlanks = hexImageText().toUpper();
    upperWithBlanks[0] = ' '; // the first byte is 00 anyway
    QString notHex = hexImageText();
    // A single non-hex character makes the whole text a plain memo, kept as stored.
    notHex[100] = 'x';
    // The five sites are: a valid image; the upper-case variant with street 2, model 2 and house
    // "7a"; the non-hex text with street 9; an empty memo with model 9; and no memo at all.
    writeProductBase(basePath, {{hexImageText()},
                                {upperWithBlanks, 2, 2, "7a"},
                                {notHex, 9},
                                {QString(""), 1, 9},
                                {QVariant()}});

    const auto first = import();
    EXPECT_EQ(first.appended, 5);
    // Only the first two memos are images. The second import converts its own two appended copies
    // again.
    EXPECT_EQ(first.converted, 2);
    const auto second = import();
    EXPECT_EQ(second.appended, 5);
    EXPECT_EQ(second.converted, 2);

    const auto rows = records();
    ASSERT_EQ(rows.size(), 10);
    for (int pass = 0; pass < 2; ++pass) {
        // Rows 0 to 4 come from the first import and rows 5 to 9 from the second, so both passes
        // are checked alike.
        const auto* r = &rows[pass * 5];
        EXPECT_EQ(r[0]["КФ"].toByteArray(), expectedImage());
        EXPECT_EQ(r[1]["КФ"].toByteArray(), expectedImage());
        // Not a hexadecimal image: stays as the memo was stored.
        EXPECT_EQ(r[2]["КФ"].toByteArray(), memoStorageBytes(notHex));
        // The stored memo keeps the full hex text length, HexImageBytes, and is not shortened to a
        // decoded image.
        EXPECT_EQ(r[2]["КФ"].toByteArray().size(), HexImageBytes);
        // An empty memo gives an empty image; a missing one stays null.
        EXPECT_FALSE(r[3]["КФ"].isNull());
        EXPECT_TRUE(r[3]["КФ"].toByteArray().isEmpty());
        EXPECT_TRUE(r[4]["КФ"].isNull());
    }
    // Lookup texts, nulls where a code has no lookup row, codes and numbers as text.
    EXPECT_EQ(rows[0]["Улица"].toString(), "Street 1");
    EXPECT_EQ(rows[1]["Улица"].toString(), "Street 2");
    EXPECT_EQ(rows[1]["Модель"].toString(), "Model 2");
    EXPECT_TRUE(rows[2]["Улица"].isNull());
    EXPECT_TRUE(rows[3]["Модель"].isNull());
    // Every site is written with manager 9, which has no lookup row.
    EXPECT_TRUE(rows[0]["Менеджер"].isNull()); // code 9 everywhere
    EXPECT_EQ(rows[0]["Организация"].toString(), "Org 2");
    EXPECT_EQ(rows[0]["Заказчик"].toString(), "Orders 1");
    EXPECT_EQ(rows[0]["Монтажник"].toString(), "Montaz 1");
    // House values reach the table as text: the default 12 becomes "12" and "7a" stays "7a".
    EXPECT_EQ(rows[0]["Дом"].toString(), "12");
    EXPECT_EQ(rows[1]["Дом"].toString(), "7a");
    EXPECT_EQ(rows[0]["Подъезд"].toString(), "2");
    EXPECT_EQ(rows[0]["Дата"].toString(), "2004-05-06");
    EXPECT_DOUBLE_EQ(rows[0]["Стоимость"].toDouble(), 1500.5);
    EXPECT_EQ(rows[0]["Гарантия(месяцы)"].toInt(), 24);
    EXPECT_EQ(rows[0]["Прошивка"].toString(), "3.1");
}

TEST_F(ProductBaseImportTest, AddsTheColumnsTheTableLacks) {
    // Two columns are dropped so the import must add them back before it appends.
    run("ALTER TABLE \"База изделий\" DROP COLUMN \"Прошивка\"");
    run("ALTER TABLE \"База изделий\" DROP COLUMN \"КФ\"");
    writeProductBase(basePath, {{hexImageText()}});
    EXPECT_EQ(import().converted, 1);
    std::map<QString, ColumnType> types;
    for (const auto& info : tableColumns(module.database(), ProductBaseTable))
        types[info.name] = info.type;
    EXPECT_EQ(types["Прошивка"], (ColumnType{ColumnKind::Text, 50}));
    // The restored КФ is created as an image column rather than a memo, so decoded bytes fit it.
    EXPECT_EQ(types["КФ"].kind, ColumnKind::LongBinary); // the memo becomes an image column
    EXPECT_EQ(records().first()["КФ"].toByteArray(), expectedImage());
}

TEST_F(ProductBaseImportTest, ABaseLackingAPartChangesNothing) {
    addSites(2, 8192);
    const auto before = records();
    const auto columnsBefore = tableColumns(module.database(), ProductBaseTable).size();
    // Dropping a column here means a failing import would have to add it. The checks below then
    // show whether that addition was rolled back.
    run("ALTER TABLE \"База изделий\" DROP COLUMN \"Прошивка\"");

    // The base lacks the Montaz lookup table, so the import is refused. A missing file is refused
    // the same way.
    writeProductBase(basePath, {{hexImageText()}}, {"Montaz"});
    EXPECT_THROW(import(), AppError);
    QFile::remove(basePath);
    EXPECT_THROW(import(), AppError); // no file at all

    // A failure while appending rolls back the columns already added too.
    writeProductBase(basePath, {{hexImageText()}});
    // The trigger aborts every insert, so the failure comes after the lacking column has been
    // added. The column count still one short shows that the addition was undone along with the
    // rows.
    run("CREATE TRIGGER refuse BEFORE INSERT ON \"База изделий\" BEGIN SELECT RAISE(ABORT, 'нет'); "
        "END");
    EXPECT_THROW(import(), DatabaseError);
    EXPECT_EQ(tableColumns(module.database(), ProductBaseTable).size(), columnsBefore - 1);
    EXPECT_EQ(records().size(), before.size());
}

// A copy of `path` cut off at `offset`, or with the page (4096 bytes) there overwritten by
// `fill`.
QString damagedCopy(const QString& path, qint64 offset, bool cut, char fill) {
    const QString copy = path + QStringLiteral(".damaged");
    // An old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(path, copy));
    QFile file(copy);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    if (cut) {
        file.resize(offset);
    } else {
        // The offset is rounded down to a page start. For example, an offset of 10000 overwrites
        // the bytes from 8192 to 12287.
        file.seek(offset / 4096 * 4096);
        file.write(QByteArray(4096, fill));
    }
    return copy;
}

TEST_F(ProductBaseImportTest, ADamagedBaseIsAnErrorNamingTheTableAndChangesNothing) {
    // 120 memos of 16384 characters each spread the table over many pages, so the case offsets
    // below land inside its data.
    std::vector<BaseSite> sites(120, BaseSite{hexImageText()});
    writeProductBase(basePath, sites);
    const qint64 size = QFileInfo(basePath).size();
    addSites(2, 8192);
    run("ALTER TABLE \"База изделий\" DROP COLUMN \"Прошивка\"");
    const auto before = records();
    const auto columnsBefore = tableColumns(module.database(), ProductBaseTable).size();

    // The table's root page is page 2; the pages further on hold its rows and their texts.
    const struct {
        const char* name;
        qint64 offset;
        bool cut;
        char fill;
        const char* where;
    } cases[] = {
        {"cut short", size / 2, true, 0, "список таблиц: База данных повреждена: "},
        {"root page zeroed", 4096, false, '\0', "таблица Configuration: "},
        {"a page garbled", size * 2 / 3, false, '\x5A', "таблица Configuration: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the intact base, so no case inherits damage from the
        // one before.
        basePath = damagedCopy(QDir(folder.path()).filePath("base.ptr"), c.offset, c.cut, c.fill);
        // The sqlite3 shell, which nobody here wrote, finds the copy damaged too.
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {basePath, QStringLiteral("PRAGMA integrity_check")});
        // If the shell is not installed, waitForFinished fails and this independent check is
        // skipped.
        if (shell.waitForFinished()) {
            EXPECT_NE(shell.readAllStandardOutput().trimmed(), "ok");
        }
        try {
            import();
            ADD_FAILURE() << "a damaged base was imported";
        } catch (const AppError& error) {
            // The message must name the file and then where reading stopped, either the table list
            // or the Configuration table.
            EXPECT_TRUE(QString::fromUtf8(error.what())
                            .startsWith(QStringLiteral("Файл \"%1\" повреждён или не читается (%2")
                                            .arg(basePath, QString::fromUtf8(c.where))))
                << error.what();
        }
        // After every failure the records and the column count are exactly as they were.
        EXPECT_EQ(records(), before);
        EXPECT_EQ(tableColumns(module.database(), ProductBaseTable).size(), columnsBefore);
    }
}

TEST_F(ProductBaseImportTest, ImagesAreDecodedOnTheWayInAndLeaveNoFreePages) {
    writeProductBase(basePath, std::vector<BaseSite>(50, BaseSite{hexImageText()}));
    EXPECT_EQ(import().converted, 50);
    QSqlQuery pages(module.database());
    // SQLite puts pages freed inside the database on the free list. A zero count shows the import
    // left no emptied pages behind.
    ASSERT_TRUE(pages.exec("SELECT freelist_count FROM pragma_freelist_count") && pages.next());
    EXPECT_EQ(pages.value(0).toInt(), 0);
    EXPECT_EQ(records().back()["КФ"].toByteArray(), expectedImage());
}

TEST(ProductBaseSource, JetFilesReadThroughTheSameInterface) {
    const QString nwind = QStringLiteral(JET_SAMPLES "/nwind.mdb");
    SKIP_OR_FAIL_WITHOUT_SAMPLE(nwind.toStdString());
    auto base = openSourceDatabase(nwind);
    // The name is written in lower case on purpose: table lookup ignores case.
    auto categories = base->table("categories"); // names ignore case, as in Jet
    const int description = categories->columnIndex("Description");
    const int picture = categories->columnIndex("Picture");
    EXPECT_EQ(categories->columns()[description].type.kind, ColumnKind::Memo);
    EXPECT_EQ(categories->columns()[picture].type.kind, ColumnKind::LongBinary);
    EXPECT_TRUE(categories->columns()[categories->columnIndex("CategoryID")].autoNumber);
    QVariantList row;
    ASSERT_TRUE(categories->next(row));
    EXPECT_EQ(row[description].typeId(), QMetaType::QString);
    EXPECT_GT(row[picture].toByteArray().size(), 5000);
    // The sample has no Configuration table, so the lookup itself raises AppError.
    EXPECT_THROW(base->table("Configuration"), AppError);
}

TEST_F(ProductBaseImportTest, AJetFileThatIsNoProductBaseChangesNothing) {
    const QString nwind = QStringLiteral(JET_SAMPLES "/nwind.mdb");
    SKIP_OR_FAIL_WITHOUT_SAMPLE(nwind.toStdString());
    addSites(1, 10);
    // The Jet sample opens but is not a product base. The import is refused and the single
    // existing record stays alone.
    basePath = nwind;
    EXPECT_THROW(import(), AppError);
    EXPECT_EQ(records().size(), 1);
}

} // namespace
} // namespace tkm::test
