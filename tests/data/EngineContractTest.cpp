// One contract for every engine of the site database, run against a SQLite file and a
// database on a PostgreSQL server that the tests start themselves: the catalogue and its
// kinds, the grid's pages and sorting, blobs by record key, schema changes, the import, the
// editor's work tables and carried keys, and two workstations on one database.

#include "EngineWorkspace.h"
#include "ProductBaseFixture.h"
#include "core/Errors.h"
#include "data/BrowseDataSet.h"
#include "data/DatabaseError.h"
#include "data/KeyTransferTable.h"
#include "data/ProductBaseImport.h"
#include "data/RecordConflict.h"
#include "data/Schema.h"
#include "data/SchemaEditing.h"
#include "data/SiteConnection.h"
#include "data/SiteEngine.h"
#include "data/SiteImages.h"
#include "data/SiteKeySearch.h"
#include "data/SiteTransaction.h"
#include "data/WorkTableStore.h"
#include "data/Workspace.h"
#include "image/ImageCodec.h"
#include "image/ImageFactory.h"
#include "support/RequirePostgres.h"

#include <QDir>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace tkm::test {
namespace {

// Column names in the base table that the tests read and write.
const QString Street = QStringLiteral("Улица");
const QString House = QStringLiteral("Дом");
const QString Image = QStringLiteral("КФ");

// Each test runs once per engine kind: on a SQLite file and on a database on the PostgreSQL
// server.
class EngineContract : public testing::TestWithParam<EngineKind> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Only the PostgreSQL instance needs the server. The SQLite instance runs without it.
        if (GetParam() == EngineKind::Postgres)
            TKM_REQUIRE_POSTGRES_SERVER();
        // The data-link path is kept so that a second workstation can open the same database.
        udlPath = openEngineWorkspace(GetParam(), folder.path(), data).udlPath;
        data.setWorkstationFolder(folder.filePath("workstation"));
        // Makes sure the requested engine was opened, so a test never passes on the other engine
        // by mistake.
        ASSERT_EQ(engine().kind(), GetParam());
    }

    SiteEngine& engine() { return data.engine(); }
    BrowseDataSet& grid() { return data.mainDataSet(); }
    // A column's position in the grid's current table. It is valid only after openTable.
    int field(const QString& name) { return grid().fieldIndex(name); }

    // Another workstation on the same database.
    std::unique_ptr<SiteConnection> secondWorkstation() {
        auto other = std::make_unique<SiteConnection>();
        other->setWorkstationFolder(folder.filePath("second workstation"));
        other->open(udlPath);
        return other;
    }

    // Appends `count` sites ("Улица n" with n = i % 97, house i), each with an image of
    // `imageSize` bytes (none: null).
    void addSites(int count, int imageSize) {
        const QByteArray image(imageSize, char(0x5A));
        engine().begin(true);
        for (int i = 0; i < count; ++i)
            engine().insertRecord(ProductBaseTable, {Image, Street, House},
                                  {imageSize > 0 ? QVariant(image) : QVariant(),
                                   QStringLiteral("Улица %1").arg(i % 97), QString::number(i)});
        engine().commit();
    }

    // A missing column is reported as a failure, and an empty info is returned so that the test
    // can go on.
    ColumnInfo column(const QString& table, const QString& name) {
        for (const auto& info : engine().columns(table))
            if (info.name == name)
                return info;
        ADD_FAILURE() << "no column " << name.toStdString();
        return {};
    }

    QVariant scalar(const QString& statement, const QVariantList& values = {}) {
        return engine().queryValue(statement, values);
    }

    QTemporaryDir folder;
    QString udlPath;
    SiteConnection data;
};

// Names each instance "Sqlite" or "Postgres" in the test output.
std::string engineName(const testing::TestParamInfo<EngineKind>& info) {
    return info.param == EngineKind::Sqlite ? "Sqlite" : "Postgres";
}

TEST_P(EngineContract, CatalogueKeepsKindsKeysReferencesAndIndexes) {
    int n = 0;
    QList<ColumnDefinition> added;
    // Adds one column for each type word, named c0, c1 and so on. A word that takes a size is
    // declared with one.
    for (const auto& word : columnTypeWords()) {
        const int sizes = columnSizeCount(word);
        const QString typeText = sizes ? QStringLiteral("%1(%2)").arg(word).arg(sizes - 7) : word;
        added << parseColumnDefinition(QStringLiteral("c%1").arg(n++), typeText);
        addColumn(data, ProductBaseTable, added.last());
    }
    // Kinds the server types alone would not tell apart come back exactly.
    for (const auto& definition : added)
        EXPECT_EQ(column(ProductBaseTable, definition.name).type, definition.type)
            << definition.name.toStdString();
    // The record-number column is the counter and the primary key.
    const ColumnInfo key = column(ProductBaseTable, RecordNoField);
    EXPECT_EQ(key.type.kind, ColumnKind::AutoNumber);
    EXPECT_TRUE(key.primaryKey);
    EXPECT_EQ(column(ProductBaseTable, Image).type.kind, ColumnKind::LongBinary);
    EXPECT_EQ(column(ProductBaseTable, House).type, (ColumnType{ColumnKind::Text, 50}));

    // The detail table references the base through its parent-record column, and the base reports
    // the detail as its one referencing table.
    createDetailTable(data, "Подъезды", ProductBaseTable);
    const auto references = engine().references("Подъезды");
    ASSERT_EQ(references.size(), 1);
    EXPECT_EQ(references[0].columns, QStringList{ParentRecordField});
    EXPECT_EQ(references[0].parent, ProductBaseTable);
    EXPECT_EQ(engine().referencingTables(ProductBaseTable), QStringList{"Подъезды"});

    // Every index on the base table covers a single column. Their columns, sorted, must equal the
    // expected list.
    QStringList indexed;
    for (const auto& index : engine().indexes(ProductBaseTable)) {
        ASSERT_EQ(index.columns.size(), 1);
        indexed << index.columns.first();
    }
    indexed.sort();
    QStringList expected = productBaseIndexedColumns();
    expected.sort();
    EXPECT_EQ(indexed, expected);

    // The work tables exist on the connection, never in the table list.
    EXPECT_EQ(engine().columns(KeysTable).size(), 3);
    const QStringList tables = data.tableNames();
    EXPECT_TRUE(tables.contains(ProductBaseTable));
    EXPECT_TRUE(tables.contains("Подъезды"));
    EXPECT_FALSE(tables.contains(KeysTable));
    EXPECT_FALSE(engine().recordKey(ProductBaseTable).isEmpty());
}

TEST_P(EngineContract, GridReadsPagesSortsAndFiltersWithBoundValues) {
    // Opening the table reads only the first chunk, not all 600 rows.
    addSites(600, 100);
    grid().openTable(ProductBaseTable);
    EXPECT_EQ(grid().rowCount(), BrowseDataSet::ChunkSize);
    // An image column shows the blob's size, here 100, not its bytes.
    EXPECT_EQ(grid().value(0, field(Image)).toInt(), 100); // blobs as their size only
    // Records are numbered from 1 in key order, so record 590 is found at row 589.
    EXPECT_EQ(grid().locate(field(RecordNoField), 590), 589);

    // True sorts descending. As text, "Улица 96" is the greatest street and "99" the greatest
    // house.
    grid().setSortKeys({{Street, true}});
    EXPECT_EQ(grid().value(0, field(Street)).toString(), "Улица 96");
    grid().setSortKeys({{House, true}});
    EXPECT_EQ(grid().value(0, field(House)).toString(), "99");
    grid().setSortKeys({{Street, false}, {House, true}});
    // "Улица 0" holds houses 0, 97, 194, 291, 388, 485 and 582. Sorted descending as text, "97"
    // comes first.
    EXPECT_EQ(grid().value(0, field(House)).toString(), "97"); // "Улица 0": 0, 97, ... 582

    // Records inserted and deleted through the grid, and deleted elsewhere, while the grid is
    // part read: every record there is is shown once.
    const int inserted = grid().insert();
    grid().setData(grid().index(inserted, field(House)), QStringLiteral("новый"), Qt::EditRole);
    grid().post();
    const int removed = grid().value(10, field(RecordNoField)).toInt();
    grid().remove(10);
    data.executeSql("DELETE FROM \"База изделий\" WHERE \"№\" = ?", {}, {97}); // "Улица 96"
    // Reads the rest. After the changes there are 600 + 1 - 1 - 1 = 599 records, and the set shows
    // no record twice.
    while (grid().canFetchMore({}))
        grid().fetchMore({});
    std::set<int> numbers;
    for (int row = 0; row < grid().rowCount(); ++row)
        numbers.insert(grid().value(row, field(RecordNoField)).toInt());
    EXPECT_EQ(grid().rowCount(), int(numbers.size()));
    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\"").toInt(), 599);
    EXPECT_EQ(grid().rowCount(), 599);
    EXPECT_FALSE(numbers.count(removed) || numbers.count(97));

    // A street with single and double quotes must match a filter on exactly that text.
    engine().updateRecord(ProductBaseTable, 3, {Street}, {QStringLiteral("О'Нил \"x\"")}, {});
    // Streets "Улица 10" to "Улица 19" but house "10", as the sites were made.
    int streetsTenToNineteen = 0;
    // Counts the sites on streets 10 to 19. Site i = 10 is left out because its house is "10", as
    // is the one the grid removed, whose record number is i + 1.
    for (int i = 0; i < 600; ++i)
        streetsTenToNineteen += i % 97 >= 10 && i % 97 <= 19 && i != 10 && i + 1 != removed;
    using Op = FilterCondition::Operator;
    const struct {
        QList<FilterCondition> filter;
        int rows;
    } cases[] = {
        {{{Street, Op::Equal, QStringLiteral("О'Нил \"x\"")}}, 1},
        {{{Street, Op::Equal, QStringLiteral("x' OR '1'='1")}}, 0},
        {{{Street, Op::Like, QStringLiteral("Улица 1_")}, {House, Op::NotEqual, "10"}},
         streetsTenToNineteen},
        // Cyrillic in either case, and the old workstation's wildcard.
        {{{Street, Op::Like, QStringLiteral("УЛИЦА 1?")}, {House, Op::NotEqual, "10"}},
         streetsTenToNineteen},
        {{{RecordNoField, Op::Like, QStringLiteral("59_")}}, 10},
        {{{Image, Op::IsNull, {}}}, 1},
    };
    for (const auto& c : cases) {
        grid().setFilter(c.filter);
        while (grid().canFetchMore({}))
            grid().fetchMore({});
        EXPECT_EQ(grid().rowCount(), c.rows);
    }
}

TEST_P(EngineContract, ReferencesHoldAndBrokenRulesAreToldInTheUsersWords) {
    addSites(1, 0);
    createDetailTable(data, "Подъезды", ProductBaseTable);
    // Opens the detail table and inserts a row whose parent is the given value. Returns the error
    // text, or an empty text when the row posts.
    const auto refusal = [this](const QVariant& parent) -> std::string {
        grid().openTable("Подъезды");
        const int row = grid().insert();
        grid().setData(grid().index(row, field(ParentRecordField)), parent, Qt::EditRole);
        try {
            grid().post();
        } catch (const AppError& error) {
            // The cancel drops the refused row, so the next insert starts from a clean grid.
            grid().cancel();
            return error.what();
        }
        return {};
    };
    // There is no record 99. The message names the parent table, the key and the referencing
    // column.
    EXPECT_EQ(refusal(99), "В таблице \"База изделий\" нет записи с \"№\" = 99, на которую "
                           "ссылается колонка \"№ записи\"");
    EXPECT_EQ(refusal({}), "Колонка \"№ записи\" таблицы \"Подъезды\" должна быть заполнена");
    // The refused rows left nothing in the table.
    EXPECT_EQ(scalar("SELECT count(*) FROM \"Подъезды\"").toInt(), 0);
    EXPECT_EQ(refusal(1), "");

    grid().openTable(ProductBaseTable);
    try {
        // The one site has an entrance now, so deleting it must be refused.
        grid().remove(0);
        ADD_FAILURE() << "a site with entrances deleted";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(),
                     "Запись нельзя удалить: на неё ссылаются записи таблицы \"Подъезды\"");
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\"").toInt(), 1);
}

TEST_P(EngineContract, TypedCellsAreStoredByKindAndSortAsTheirValues) {
    const QLocale previous;
    // Dates and money are typed the Russian way. The guard restores the old default locale even
    // when a check fails.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    addColumn(data, ProductBaseTable, parseColumnDefinition("Сдан", "DATETIME"));
    addColumn(data, ProductBaseTable, parseColumnDefinition("Цена", "MONEY"));
    grid().openTable(ProductBaseTable);
    const struct {
        const char* date;
        const char* price;
    } typedRecords[] = {{"05.03.2024", "1234,5"}, {"28.11.2023", "99"}};
    for (const auto& typed : typedRecords) {
        const int row = grid().insert();
        // setData returns whether the text was taken. "1234,5" uses a decimal comma.
        EXPECT_TRUE(grid().setData(grid().index(row, field("Сдан")), typed.date, Qt::EditRole));
        EXPECT_TRUE(grid().setData(grid().index(row, field("Цена")), typed.price, Qt::EditRole));
        grid().post();
    }
    const int row = grid().insert();
    // A price that is no number is refused at setData, before any post.
    EXPECT_FALSE(grid().setData(grid().index(row, field("Цена")), "дорого", Qt::EditRole));
    grid().cancel();

    // held reads the engine's raw value as a date. Only the first record costs over 1000.
    EXPECT_EQ(engine()
                  .held(scalar("SELECT \"Сдан\" FROM \"База изделий\" WHERE \"Цена\" > 1000"),
                        ColumnKind::Date)
                  .toString(),
              "2024-03-05");
    // In ascending date order, the 2023 record comes first, shown in the locale form.
    grid().setSortKeys({{"Сдан", false}});
    EXPECT_EQ(grid().data(grid().index(0, field("Сдан")), Qt::DisplayRole).toString(),
              "28.11.2023");
    // In descending order, 1234.5 comes before 99, which shows that prices sort as numbers.
    grid().setSortKeys({{"Цена", true}}); // descending
    EXPECT_EQ(grid().value(0, field("Цена")).toDouble(), 1234.5);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\"").toInt(), 2);
}

TEST_P(EngineContract, BlobsByRecordKeyByteForByte) {
    addSites(3, 0);
    // The image length and its byte pattern are what the blob must return unchanged.
    QByteArray image(32704, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 31 + i / 251) & 0xFF);
    data.writeBlob(ProductBaseTable, Image, 2, image);
    EXPECT_EQ(data.readBlob(ProductBaseTable, Image, 2), image);
    EXPECT_TRUE(data.readStored(ProductBaseTable, Image, 1).isNull());
    // An empty blob is stored as empty, not as null, unlike record 1, which was never written.
    data.writeBlob(ProductBaseTable, Image, 3, QByteArray());
    const QVariant empty = data.readStored(ProductBaseTable, Image, 3);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.toByteArray().isEmpty());

    // A write naming what the field held goes through only while it still holds that.
    const QVariant original = data.readStored(ProductBaseTable, Image, 2);
    data.writeBlob(ProductBaseTable, Image, 2, "first", original);
    try {
        // The field holds "first" now, not the original, so this write is refused and names record
        // 2.
        data.writeBlob(ProductBaseTable, Image, 2, "second", original);
        ADD_FAILURE() << "a stale image was written";
    } catch (const RecordConflict& conflict) {
        EXPECT_EQ(conflict.kind(), RecordConflict::Kind::Changed);
        EXPECT_EQ(conflict.key(), 2);
    }
    EXPECT_EQ(data.readBlob(ProductBaseTable, Image, 2), "first");
    // Clearing also names the expected value, which here matches.
    data.clearBlob(ProductBaseTable, Image, 2, QVariant(QByteArray("first")));
    EXPECT_TRUE(data.readStored(ProductBaseTable, Image, 2).isNull());

    engine().deleteRecord(ProductBaseTable, 3);
    try {
        // The record was deleted, so the conflict is Deleted, not Changed.
        data.writeBlob(ProductBaseTable, Image, 3, "gone", empty);
        ADD_FAILURE() << "a deleted record was written";
    } catch (const RecordConflict& conflict) {
        EXPECT_EQ(conflict.kind(), RecordConflict::Kind::Deleted);
    }
    // Reading a record that does not exist raises AppError.
    EXPECT_THROW(data.readBlob(ProductBaseTable, Image, 99), AppError);
}

TEST_P(EngineContract, KeySearchWalksEverySiteByRecordKey) {
    ByteImage withKey = newKbxImage();
    EditorContents contents = loadImage(withKey, 0);
    // Puts a key into the fifth key slot of a new image, then stores the edited contents back into
    // the bytes.
    std::get<KbxEdit>(contents.edit).keys.at(4).key = "A1123456";
    withKey = storeImage(withKey, contents);
    const auto bytes = [](const ByteImage& image) {
        return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    };
    engine().begin(true);
    engine().insertRecord(ProductBaseTable, {Image, Street}, {bytes(newKbxImage()), "Лесная"});
    const qint64 holder =
        engine().insertRecord(ProductBaseTable, {Image, Street}, {bytes(withKey), "Садовая"});
    engine().insertRecord(ProductBaseTable, {Image, Street}, {QByteArray("no image"), "Речная"});
    engine().commit();

    // Three sites exist, but only one holds the key. Two readable images are searched, and the "no
    // image" bytes are counted as skipped.
    const SiteKeySearchResult found = findKeyInSites(data, "3D0000A112345601");
    ASSERT_EQ(found.matches.size(), 1u);
    EXPECT_EQ(found.matches[0].recordKey, holder);
    EXPECT_EQ(found.matches[0].address.value(0), "Садовая");
    EXPECT_EQ(found.matches[0].row, 5);
    EXPECT_EQ(found.searched, 2);
    EXPECT_EQ(found.skipped, 1);
    // Finding the site by record key returns its image. Finding it by its number leads back to the
    // same record.
    const auto site = findSiteByKey(data, holder);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->image, bytes(withKey));
    EXPECT_EQ(findSiteByNumber(data, site->number.toLongLong())->recordKey, holder);
}

TEST_P(EngineContract, SchemaChangesKeepRowsKeysCountersAndReferences) {
    addSites(3, 8192);
    // Record 3 is deleted. The counter must not give its number out again.
    engine().deleteRecord(ProductBaseTable, 3); // the counter stays past 3
    const QByteArray image = data.readBlob(ProductBaseTable, Image, 2);
    const auto indexesBefore = engine().indexes(ProductBaseTable).size();

    // Adding NOT NULL columns fills the existing rows with "" and 0, and the two remaining records
    // match. No index is added.
    addColumn(data, ProductBaseTable, parseColumnDefinition("Дом2", "TEXT(255) NOT NULL"));
    addColumn(data, ProductBaseTable, parseColumnDefinition("Этажи", "INTEGER NOT NULL"));
    EXPECT_EQ(engine().indexes(ProductBaseTable).size(), indexesBefore);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\" WHERE \"Дом2\" = '' AND "
                     "\"Этажи\" = 0")
                  .toInt(),
              2);
    EXPECT_EQ(data.readBlob(ProductBaseTable, Image, 2), image);
    EXPECT_TRUE(column(ProductBaseTable, "Дом2").notNull);
    // New records must fill the column; numbers once given out are not given again.
    EXPECT_THROW(engine().insertRecord(ProductBaseTable, {"Этажи"}, {1}), DatabaseError);
    const qint64 fourth = engine().insertRecord(ProductBaseTable, {"Дом2", "Этажи"}, {"x", 1});
    EXPECT_GT(fourth, 3);

    createDetailTable(data, "Подъезды", ProductBaseTable);
    // The detail table's own counter starts at 1.
    const qint64 detail = engine().insertRecord("Подъезды", {ParentRecordField}, {2});
    EXPECT_EQ(detail, 1);

    // Texts that are numbers convert; anything else is refused and stays as it was.
    EXPECT_THROW(changeColumn(data, ProductBaseTable, parseColumnDefinition(Street, "INTEGER")),
                 AppError);
    EXPECT_EQ(column(ProductBaseTable, Street).type.kind, ColumnKind::Text);
    // The rows left are 1, 2 and fourth. Streets "17", "0042" and null all convert, and "0042"
    // becomes 42.
    engine().updateRecord(ProductBaseTable, 1, {Street}, {"17"}, {});
    engine().updateRecord(ProductBaseTable, 2, {Street}, {"0042"}, {});
    engine().updateRecord(ProductBaseTable, fourth, {Street}, {QVariant()}, {});
    // A house of "12" does not fit TEXT(1), so that change is refused.
    engine().updateRecord(ProductBaseTable, 2, {House}, {"12"}, {});
    changeColumn(data, ProductBaseTable, parseColumnDefinition(Street, "INTEGER"));
    EXPECT_EQ(column(ProductBaseTable, Street).type.kind, ColumnKind::Integer);
    EXPECT_EQ(scalar("SELECT \"Улица\" FROM \"База изделий\" WHERE \"№\" = 2").toInt(), 42);
    EXPECT_THROW(changeColumn(data, ProductBaseTable, parseColumnDefinition(House, "TEXT(1)")),
                 AppError);
    // Changing the reference column of the detail keeps the reference.
    changeColumn(data, "Подъезды", parseColumnDefinition(ParentRecordField, "INTEGER NOT NULL"));
    EXPECT_EQ(engine().referencingTables(ProductBaseTable), QStringList{"Подъезды"});
    EXPECT_EQ(column(ProductBaseTable, RecordNoField).type.kind, ColumnKind::AutoNumber);
    // The counter still ends at the fourth record after the table changes.
    EXPECT_EQ(engine().lastAutoNumber(ProductBaseTable), fourth);

    // A referenced table stays; columns with a sort index go with it; keys stay.
    EXPECT_THROW(dropTable(data, ProductBaseTable), AppError);
    // A reference's own column is no more droppable than the key it points at.
    EXPECT_THROW(removeColumn(data, "Подъезды", ParentRecordField), AppError);
    dropTable(data, "Подъезды");
    // Removing House also drops its index.
    removeColumn(data, ProductBaseTable, House);
    EXPECT_EQ(engine().indexes(ProductBaseTable).size(), indexesBefore - 1);
    // The key cannot be removed. An unknown column, and a detail table under an existing table's
    // name, raise DatabaseError instead.
    EXPECT_THROW(removeColumn(data, ProductBaseTable, RecordNoField), AppError);
    EXPECT_THROW(removeColumn(data, ProductBaseTable, "Нет такой"), DatabaseError);
    EXPECT_THROW(createDetailTable(data, ProductBaseTable, ProductBaseTable), DatabaseError);
}

TEST_P(EngineContract, ImportAppendsSitesAndConvertsHexImages) {
    const QString base = folder.filePath("base.ptr");
    // Two rows are imported. The first image is given as hex text, and the second has none.
    writeProductBase(base, {{hexImageText()}, {QVariant(), 2, 2, "7a"}});
    const auto result = importProductBase(data, base);
    EXPECT_EQ(result.appended, 2);
    EXPECT_EQ(result.converted, 1);
    const QByteArray image = data.readBlob(ProductBaseTable, Image, 1);
    // The hex text is converted into an 8192-byte image blob.
    ASSERT_EQ(image.size(), 8192);
    EXPECT_EQ(uint8_t(image[1]), 7);
    EXPECT_TRUE(data.readStored(ProductBaseTable, Image, 2).isNull());
    EXPECT_EQ(scalar("SELECT \"Улица\" FROM \"База изделий\" WHERE \"№\" = 2").toString(),
              "Street 2");
    EXPECT_EQ(scalar("SELECT \"Дом\" FROM \"База изделий\" WHERE \"№\" = 2").toString(), "7a");
}

TEST_P(EngineContract, WorkTablesKeepOrderKindsAndValuesAndKeysAreCarried) {
    // Three columns, each marked true.
    const QList<ColumnDefinition> rooms{{"№", {ColumnKind::Integer, 0}, true},
                                        {"PF010", {ColumnKind::Text, 5}, true},
                                        {"PF020", {ColumnKind::Boolean, 0}, true}};
    {
        // The work tables are reset and filled in one transaction, committed at the end.
        WorkTablesTransaction transaction(data);
        resetWorkTables(data);
        createWorkTable(data, RoomsTable, rooms);
        // Rows are written with numbers 3, 1, 2 and must come back in that order.
        appendWorkTableRows(data, RoomsTable, 3, {{3, "0815", -1}, {1, "0007", 0}, {2, "", 0}});
        // Key rows with an empty or null key are written too, and must not be carried later.
        appendWorkTableRows(data, KeysTable, 3,
                            {{"000123", 1, QVariant()},
                             {"", 1, QVariant()},
                             {QVariant(), 2, QVariant()},
                             {"ABC", 3, 7}});
        transaction.commit();
    }
    auto contents = readWorkTable(data, RoomsTable);
    ASSERT_EQ(contents.columns.size(), 3);
    EXPECT_EQ(contents.columns[2].type.kind, ColumnKind::Boolean);
    EXPECT_EQ(contents.columns[1].type, (ColumnType{ColumnKind::Text, 5}));
    ASSERT_EQ(contents.rows.size(), 3u);
    EXPECT_EQ(contents.rows[0][0].toInt(), 3); // the order written, not the numbers
    EXPECT_EQ(contents.rows[0][1].toString(), "0815");
    EXPECT_EQ(contents.rows[0][2].toInt(), -1);
    // The row key from the read selects the third row to change.
    writeWorkTableCell(data, RoomsTable, "PF010", contents.keys[2], "0042");
    // Sets the column in every row, including rows that held 0.
    fillWorkTableColumn(data, RoomsTable, "PF020", -1);
    contents = readWorkTable(data, RoomsTable);
    EXPECT_EQ(contents.rows[2][1].toString(), "0042");
    EXPECT_EQ(contents.rows[1][2].toInt(), -1);
    EXPECT_FALSE(data.tableNames().contains(RoomsTable));

    // Only the two rows with a key are carried. The first, which holds 1, comes back as flat 101
    // with 100 given.
    copyKeysForTransfer(data, 100);
    auto carried = readTransferRows(data);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].key, "000123");
    EXPECT_EQ(carried[0].flat, 101);
    EXPECT_EQ(carried[1].key, "ABC");
    deleteTransferRow(data, carried[0].recordKey);
    EXPECT_EQ(readTransferRows(data).size(), 1u);
    dropTransferTable(data);
    // Once the transfer table is dropped, reading it raises AppError.
    EXPECT_THROW(readTransferRows(data), AppError);

    // A rebuilt load starts from empty tables.
    {
        // The reset drops the rooms table and empties the keys table.
        WorkTablesTransaction transaction(data);
        resetWorkTables(data);
        transaction.commit();
    }
    EXPECT_THROW(readWorkTable(data, RoomsTable), DatabaseError);
    EXPECT_TRUE(readWorkTable(data, KeysTable).rows.empty());
}

// Each workstation's key rows and rooms table belong to it alone.
TEST_P(EngineContract, TwoWorkstationsHaveTheirOwnWorkTables) {
    auto other = secondWorkstation();
    appendWorkTableRows(data, KeysTable, 3, {{"111111", 1, QVariant()}});
    createWorkTable(data, RoomsTable, {{"№", {ColumnKind::Integer, 0}, true}});
    createWorkTable(*other, RoomsTable,
                    {{"№", {ColumnKind::Integer, 0}, true}, {"K", {ColumnKind::Boolean, 0}}});
    // The second workstation's rooms table has two columns and the first one's has one.
    appendWorkTableRows(*other, KeysTable, 3, {{"222222", 1, QVariant()}});
    const auto mine = readWorkTable(data, KeysTable);
    const auto theirs = readWorkTable(*other, KeysTable);
    ASSERT_EQ(mine.rows.size(), 1u);
    ASSERT_EQ(theirs.rows.size(), 1u);
    EXPECT_EQ(mine.rows[0][0].toString(), "111111");
    EXPECT_EQ(theirs.rows[0][0].toString(), "222222");
    EXPECT_EQ(readWorkTable(data, RoomsTable).columns.size(), 1);
    EXPECT_EQ(readWorkTable(*other, RoomsTable).columns.size(), 2);
    // Closing the other workstation leaves this one's rows in place.
    other->close();
    EXPECT_EQ(readWorkTable(data, KeysTable).rows.size(), 1u);
}

TEST_P(EngineContract, AnEditOfARecordChangedOrDeletedElsewhereIsRefused) {
    addSites(3, 0);
    auto other = secondWorkstation();
    grid().openTable(ProductBaseTable);
    // The other workstation opens the same table. Field positions are the same in both grids.
    BrowseDataSet& theirs = other->mainDataSet();
    theirs.openTable(ProductBaseTable);

    ASSERT_TRUE(theirs.setData(theirs.index(0, field(Street)), QStringLiteral("Их"), Qt::EditRole));
    theirs.post();
    ASSERT_TRUE(
        grid().setData(grid().index(0, field(Street)), QStringLiteral("Мои"), Qt::EditRole));
    try {
        // Their change was posted first, so this post is refused and names the record.
        grid().post();
        ADD_FAILURE() << "an edit overwrote a change made elsewhere";
    } catch (const RecordConflict& conflict) {
        EXPECT_EQ(conflict.kind(), RecordConflict::Kind::Changed);
        EXPECT_EQ(conflict.key(), grid().recordKey(0));
    }
    // The grid keeps the unsaved edit, and the database keeps their street.
    EXPECT_EQ(grid().state(), BrowseDataSet::State::Edit);
    EXPECT_EQ(scalar("SELECT \"Улица\" FROM \"База изделий\" WHERE \"№\" = 1").toString(), "Их");
    // Reloading returns the grid to browse mode, showing the stored value.
    grid().reloadRecord(grid().recordKey(0));
    EXPECT_EQ(grid().state(), BrowseDataSet::State::Browse);
    EXPECT_EQ(grid().value(0, field(Street)).toString(), "Их");

    // Another field of the same record: both changes stay.
    grid().setData(grid().index(0, field(House)), QStringLiteral("5а"), Qt::EditRole);
    grid().post();
    EXPECT_EQ(scalar("SELECT \"Улица\" || '/' || \"Дом\" FROM \"База изделий\" WHERE \"№\" = 1")
                  .toString(),
              "Их/5а");

    // The other workstation deletes the second record, which our grid still shows.
    theirs.remove(1);
    grid().setData(grid().index(1, field(Street)), QStringLiteral("Мои"), Qt::EditRole);
    try {
        grid().post();
        ADD_FAILURE() << "an edit of a deleted record passed";
    } catch (const RecordConflict& conflict) {
        EXPECT_EQ(conflict.kind(), RecordConflict::Kind::Deleted);
        // Forgetting the record drops its row, leaving two rows in the grid.
        grid().forgetRecord(conflict.key());
    }
    EXPECT_EQ(grid().rowCount(), 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\"").toInt(), 2);
}

TEST_P(EngineContract, LongStatementsCallTheIdleCallbackAndRefuseNesting) {
    // A statement long enough to call the idle callback: a sleep on the server, or a 200000-row
    // table built in SQLite.
    const QString slow =
        GetParam() == EngineKind::Postgres
            ? QStringLiteral("SELECT pg_sleep(0.3)")
            : QStringLiteral("CREATE TABLE big AS WITH RECURSIVE n(i) AS (SELECT 1 "
                             "UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                             "SELECT i FROM n");
    int idleCalls = 0;
    std::string nestedError;
    // The callback runs while the statement runs. It must see the connection busy, and a nested
    // statement raises an error whose message contains "занята".
    data.executeSql(slow, [&] {
        ++idleCalls;
        EXPECT_TRUE(data.isBusy());
        try {
            data.executeSql("DELETE FROM \"База изделий\"");
        } catch (const AppError& error) {
            nestedError = error.what();
        }
    });
    EXPECT_GT(idleCalls, 0);
    EXPECT_NE(nestedError.find("занята"), std::string::npos);
    EXPECT_FALSE(data.isBusy());
    // A failed statement raises DatabaseError and ends the busy state too.
    EXPECT_THROW(data.executeSql("SELECT * FROM nowhere", {}), DatabaseError);
    EXPECT_FALSE(data.isBusy());
    // The connection goes on after a failed statement.
    EXPECT_EQ(data.executeSql("UPDATE \"База изделий\" SET \"Дом\" = ?", {}, {"1"}), 0);
}

TEST_P(EngineContract, InsertThroughTheGridTakesTheNextNumber) {
    addSites(2, 0);
    grid().openTable(ProductBaseTable);
    // Two sites exist, so the new row is row 2 and gets key 3.
    const int row = grid().insert();
    grid().setData(grid().index(row, field(Street)), QStringLiteral("0123"), Qt::EditRole);
    EXPECT_EQ(grid().post(), 2);
    EXPECT_EQ(grid().recordKey(2), 3);
    EXPECT_EQ(grid().value(2, field(RecordNoField)).toInt(), 3);
    EXPECT_EQ(grid().value(2, field(Street)).toString(), "0123");
    // A row with no values at all still posts, and it gets the next key, 4.
    grid().insert();
    EXPECT_EQ(grid().post(), 3); // no values at all
    EXPECT_EQ(grid().recordKey(3), 4);
}

TEST_P(EngineContract, TwoWritesInOneTransactionAndEveryImageReadInTurn) {
    addSites(300, 0);
    {
        // The image write and the insert are committed together.
        SiteTransaction both(data);
        data.writeBlob(ProductBaseTable, Image, 1, "first");
        engine().insertRecord(ProductBaseTable, {Street}, {"beside it"});
        both.commit();
    }
    {
        // No commit here: when the scope ends, the image and the insert are both gone.
        SiteTransaction neither(data);
        data.writeBlob(ProductBaseTable, Image, 2, "second");
        engine().insertRecord(ProductBaseTable, {Street}, {"never"});
    }
    EXPECT_EQ(data.readBlob(ProductBaseTable, Image, 1), "first");
    EXPECT_TRUE(data.readStored(ProductBaseTable, Image, 2).isNull());
    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\"").toInt(), 301);

    // Records 1 and 299 hold images of 5 and 8192 bytes. forEachRow visits all 301 records in key
    // order.
    data.writeBlob(ProductBaseTable, Image, 299, QByteArray(8192, 'x'));
    qint64 last = 0, bytes = 0;
    int rows = 0;
    engine().forEachRow(ProductBaseTable, {Image}, [&](qint64 key, const QVariantList& values) {
        EXPECT_GT(key, last); // in record-key order
        last = key;
        bytes += values[0].toByteArray().size();
        ++rows;
    });
    EXPECT_EQ(rows, 301);
    EXPECT_EQ(bytes, 8192 + 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineContract,
                         testing::Values(EngineKind::Sqlite, EngineKind::Postgres), engineName);

} // namespace
} // namespace tkm::test
