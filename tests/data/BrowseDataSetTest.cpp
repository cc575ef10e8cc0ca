/*
 * Tests the data set behind the browse grid over the product base table: image columns read as
 * sizes, chunked reading and locate, sort and filter rebuilt into the command text, the edit,
 * insert, post, cancel and remove cycle, and what happens when other statements run or the table
 * is dropped in the middle of a read. Each test fills the table with addSites and opens it with
 * openTable. It then drives the data set through its model calls (rowCount, canFetchMore,
 * fetchMore, data, flags) and its own methods. Results are checked against the data set itself or
 * against a direct query on module.database().
 */
#include "data/BrowseDataSet.h"
#include "WorkspaceFixture.h"
#include "core/Errors.h"
#include "data/Schema.h"

#include <QSqlQuery>

#include <set>

using namespace tkm;
using tkm::test::WorkspaceTest;

namespace {

class BrowseTest : public WorkspaceTest {
  protected:
    // The base fixture's SetUp runs before openModule, so every test starts with the module open.
    void SetUp() override {
        WorkspaceTest::SetUp();
        openModule();
    }
    // Returns the module's main data set by reference, so every call in one test acts on the same
    // open table.
    BrowseDataSet& data() { return module.mainDataSet(); }
    int field(const char* name) { return data().fieldIndex(QString::fromUtf8(name)); }
    // Used to check that repeated sorting leaves exactly one ORDER BY and that clearing the sort
    // leaves none.
    qsizetype count(const QString& text, const QString& what) { return text.count(what); }
};

} // namespace

TEST_F(BrowseTest, BlobColumnsShowSizesAndNeverHoldTheBytes) {
    addSites(300, 8192);
    data().openTable(ProductBaseTable);
    const int image = field("КФ");
    ASSERT_GE(image, 0);
    EXPECT_TRUE(data().fields()[image].blob);
    // The select reads length("КФ") in place of the column, so each value is an integer size,
    // never a QByteArray, and display turns 8192 into "8192 байт".
    EXPECT_TRUE(data().commandText().contains(QStringLiteral("length(\"КФ\")")));
    // An empty parent index stands for the whole table; fetching repeats until all 300 rows are
    // loaded.
    while (data().canFetchMore({}))
        data().fetchMore({});
    ASSERT_EQ(data().rowCount(), 300);
    for (int row = 0; row < data().rowCount(); ++row) {
        const auto stored = data().value(row, image);
        ASSERT_NE(stored.typeId(), QMetaType::QByteArray);
        ASSERT_EQ(stored.toInt(), 8192);
    }
    const auto cell = data().index(0, image);
    EXPECT_EQ(data().data(cell, Qt::DisplayRole).toString(), "8192 байт");
    // A size cell has no bytes to edit, so it is read-only, as is the "№" column.
    EXPECT_FALSE(data().flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(data().flags(data().index(0, field("№"))) & Qt::ItemIsEditable);
}

TEST_F(BrowseTest, ReadsInChunksAndLocatesBeyondThem) {
    addSites(600, 0);
    data().openTable(ProductBaseTable);
    // Opening loads only the first chunk of the 600 rows, so rowCount is exactly ChunkSize.
    EXPECT_EQ(data().rowCount(), BrowseDataSet::ChunkSize);
    EXPECT_TRUE(data().canFetchMore({}));
    // locate reads past the loaded chunk until "№" 590 turns up; numbers start at 1 and rows at 0,
    // so it sits at row 589.
    const int row = data().locate(field("№"), 590);
    EXPECT_EQ(row, 589);
    EXPECT_GT(data().rowCount(), 589);
    // A number that is absent makes this locate read to the end, so afterwards all 600 rows are
    // loaded and nothing is left to fetch.
    EXPECT_EQ(data().locate(field("№"), 100000), -1);
    EXPECT_EQ(data().rowCount(), 600);
    EXPECT_FALSE(data().canFetchMore({}));
}

TEST_F(BrowseTest, ARecordNumberNoRecordHoldsIsNotSoughtThroughTheWholeTable) {
    addSites(1000, 0);
    data().openTable(ProductBaseTable);
    // 0 (no record was focused) and a number deleted since: the first chunk stays all read.
    EXPECT_EQ(data().locate(field("№"), 0), -1);
    run("DELETE FROM \"База изделий\" WHERE \"№\" = 900");
    EXPECT_EQ(data().locate(field("№"), 900), -1);
    // Neither failed locate read past the first chunk, so rowCount is still ChunkSize.
    EXPECT_EQ(data().rowCount(), BrowseDataSet::ChunkSize);
    // A record the filter leaves out is absent as well.
    data().setFilter({{QStringLiteral("Дом"), FilterCondition::Operator::Equal, "7"}});
    EXPECT_EQ(data().locate(field("№"), 9), -1);
    data().setFilter({});
    // Numbers that are there, and values of other columns, are read up to as before.
    EXPECT_EQ(data().locate(field("№"), 700), 699);
    EXPECT_EQ(data().locate(field("Улица"), QStringLiteral("Улица 5")), 5);
    // After "№" 900 is deleted, rows from index 899 onwards move up by one, so "Дом" "950", which
    // belongs to "№" 951, is found at row 949.
    EXPECT_EQ(data().locate(field("Дом"), QStringLiteral("950")), 949); // 900 is gone
}

TEST_F(BrowseTest, SortingRequeriesWithOneOrderByAndClearingRemovesIt) {
    addSites(10, 0);
    data().openTable(ProductBaseTable);
    const QString orderBy = QStringLiteral("ORDER BY");
    data().setSortKeys({{"Дом", true}});
    // A second setSortKeys replaces the first ORDER BY rather than adding another.
    data().setSortKeys({{"Улица", false}, {"Дом", true}});
    EXPECT_EQ(count(data().commandText(), orderBy), 1);
    // true marks a descending key: only "Дом" gets DESC, names are quoted, and no space follows
    // ORDER BY.
    EXPECT_TRUE(data().commandText().endsWith(" ORDER BY\"Улица\",\"Дом\" DESC"));
    EXPECT_EQ(data().value(0, field("Дом")).toString(), "0"); // "Улица 0".."Улица 9", one each
    data().setSortKeys({{"Дом", true}});
    EXPECT_EQ(data().value(0, field("Дом")).toString(), "9");
    // The header of a descending key shows ▼ after the column name.
    EXPECT_EQ(data().headerData(field("Дом"), Qt::Horizontal, Qt::DisplayRole).toString(), "Дом ▼");
    data().setSortKeys({});
    EXPECT_EQ(count(data().commandText(), orderBy), 0);
    // With no sort keys the rows come back in table order, with "№" 1 first.
    EXPECT_EQ(data().value(0, field("№")).toInt(), 1);
    // Sorting by a blob column orders by the image size, still without reading the images.
    data().setSortKeys({{"КФ", false}});
    // Sorting by "КФ" leaves the data set open.
    EXPECT_TRUE(data().isOpen());
}

TEST_F(BrowseTest, FilterValuesAreBoundNeverPasted) {
    addSites(20, 0);
    // The value holds both an apostrophe and double quotes and is passed as a bound parameter.
    run("UPDATE \"База изделий\" SET \"Улица\" = ? WHERE \"№\" = 3",
        {QStringLiteral("О'Нил \"x\"")});
    data().openTable(ProductBaseTable);
    using Op = FilterCondition::Operator;
    const struct {
        QList<FilterCondition> filter;
        int rows;
    } cases[] = {
        {{{"Улица", Op::Equal, QStringLiteral("О'Нил \"x\"")}}, 1},
        {{{"Улица", Op::Equal, QStringLiteral("x' OR '1'='1")}}, 0},
        {{{"Улица", Op::Like, QStringLiteral("Улица 1_")}, {"Дом", Op::NotEqual, "10"}}, 9},
        {{{"КФ", Op::IsNull, {}}}, 20},
        {{}, 20},
    };
    // "Улица 1_" matches "Улица 10" to "Улица 19", ten rows, and dropping "Дом" 10 leaves 9. The
    // injection-like text matches no street. With image size 0 every "КФ" is null, so all 20 rows
    // match.
    for (const auto& c : cases) {
        data().setFilter(c.filter);
        EXPECT_EQ(data().rowCount(), c.rows);
    }
    // The last case had an empty filter, which removes the WHERE clause entirely.
    EXPECT_FALSE(data().commandText().contains("WHERE"));
}

TEST_F(BrowseTest, EditInsertPostCancelAndDelete) {
    addSites(3, 0);
    data().openTable(ProductBaseTable);
    const int street = field("Улица");
    const auto Browse = BrowseDataSet::State::Browse;

    // Editing a cell starts an edit; cancel restores the stored value.
    ASSERT_TRUE(data().setData(data().index(1, street), QStringLiteral("Новая"), Qt::EditRole));
    EXPECT_EQ(data().state(), BrowseDataSet::State::Edit);
    EXPECT_EQ(data().value(1, street).toString(), "Новая");
    data().cancel();
    EXPECT_EQ(data().state(), Browse);
    EXPECT_EQ(data().value(1, street).toString(), "Улица 1");

    // Posting writes it; a number-like text stays text.
    data().setData(data().index(1, street), QStringLiteral("0123"), Qt::EditRole);
    data().post();
    QSqlQuery query(module.database());
    // Row 1 holds "№" 2; reading it back directly shows that the leading zero was stored.
    ASSERT_TRUE(query.exec("SELECT \"Улица\" FROM \"База изделий\" WHERE \"№\" = 2"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), "0123");

    // Insert shows a pending last row; post gives it its key.
    const int row = data().insert();
    // The pending row is appended at the index equal to the old rowCount.
    EXPECT_EQ(row, 3);
    EXPECT_EQ(data().state(), BrowseDataSet::State::Insert);
    data().setData(data().index(row, street), QStringLiteral("Вставленная"), Qt::EditRole);
    // post returns the row index, and the new record takes key 4, the next after 3.
    EXPECT_EQ(data().post(), 3);
    EXPECT_EQ(data().value(3, field("№")).toInt(), 4);
    EXPECT_EQ(data().recordKey(3), 4);

    // A cancelled insert leaves no row; delete removes the record.
    data().insert();
    data().cancel();
    EXPECT_EQ(data().rowCount(), 4);
    data().remove(0);
    EXPECT_EQ(data().rowCount(), 3);
    // reopen reads the table again, which shows that removing row 0 ("№" 1) was written and was
    // not only hidden.
    data().reopen();
    EXPECT_EQ(data().rowCount(), 3);
    EXPECT_EQ(data().value(0, field("№")).toInt(), 2);
}

TEST_F(BrowseTest, UnknownTableLeavesTheDataSetClosed) {
    // After the failed open, the data set is closed and has no columns.
    EXPECT_THROW(data().openTable("нет такой"), AppError);
    EXPECT_FALSE(data().isOpen());
    EXPECT_EQ(data().columnCount(), 0);
}

// Statements that need the connection free of pending reads (DROP TABLE) work while the grid
// has read only part of a table; reading then goes on with no record missing or doubled,
// also after records were inserted and deleted through the grid.
TEST_F(BrowseTest, StatementsRunWhileTheGridIsPartlyReadAndReadingResumes) {
    addSites(1000, 0);
    run("CREATE TABLE \"__Квартиры\" (\"№\" INTEGER)");
    // The same steps run once unsorted and once sorted by "Дом".
    for (const bool sorted : {false, true}) {
        data().openTable(ProductBaseTable);
        if (sorted)
            data().setSortKeys({{"Дом", true}});
        // atEnd being false confirms that the statements below run while the read is only partly
        // done.
        ASSERT_FALSE(data().atEnd());
        const int inserted = data().insert();
        data().setData(data().index(inserted, field("Дом")), QStringLiteral("новый"), Qt::EditRole);
        data().post();
        data().remove(10);
        module.executeSql("DROP TABLE IF EXISTS \"__Квартиры\"");
        module.executeSql("CREATE TABLE \"__Квартиры\" (\"№\" INTEGER)");
        while (data().canFetchMore({}))
            data().fetchMore({});
        std::set<int> numbers;
        for (int row = 0; row < data().rowCount(); ++row)
            numbers.insert(data().value(row, field("№")).toInt());
        // A set as large as rowCount means no "№" was loaded twice.
        EXPECT_EQ(data().rowCount(), int(numbers.size())) << "sorted " << sorted;
        QSqlQuery count(module.database());
        ASSERT_TRUE(count.exec("SELECT count(*) FROM \"База изделий\"") && count.next());
        // Matching the table's count means no record is missing, the inserted record included and
        // the removed one excluded.
        EXPECT_EQ(data().rowCount(), count.value(0).toInt()) << "sorted " << sorted;
    }
}

TEST_F(BrowseTest, ReadingAfterTheTableWasDroppedStopsWithAMessage) {
    addSites(600, 0);
    data().openTable(ProductBaseTable);
    QStringList failures;
    QObject::connect(&data(), &BrowseDataSet::errorOccurred,
                     [&](const QString& message) { failures << message; });
    module.executeSql("DROP TABLE \"База изделий\"");
    // Reading on after the drop does not throw. It reports one message, keeps the first chunk and
    // stops offering more rows.
    EXPECT_NO_THROW(data().fetchMore({}));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(data().rowCount(), BrowseDataSet::ChunkSize);
    EXPECT_FALSE(data().canFetchMore({}));
}
