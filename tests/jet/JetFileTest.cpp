// The Jet reader, checked on the public sample files: in this process (as the helper armjet
// runs it) and through the helper (as the program reads Jet files), with the same results.

#include "core/Errors.h"
#include "jet/JetSamples.h"
#include "jet/JetReaderProcess.h"
#include "jet/MdbDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace tkm;
using namespace tkm::jet;

namespace {

// JET_SAMPLES is a compile definition naming the folder that holds the sample Jet files.
std::string sample(const char* name) {
    return std::string(JET_SAMPLES) + "/" + name;
}

// Selects which of the two read paths a parameterised test goes through.
enum class Reader { InProcess, Helper };

// Being parameterised by Reader, every TEST_P of the fixture runs once in this process and once
// through the helper, and the two must give the same results.
class JetSamples : public ::testing::TestWithParam<Reader> {
  protected:
    void SetUp() override {
        // Without nwind.mdb the test is skipped or fails. TKM_JET_READER is then pointed at the
        // helper built as JET_READER, so the fenced path can start it.
        SKIP_OR_FAIL_WITHOUT_SAMPLE(sample("nwind.mdb"));
        ::setenv("TKM_JET_READER", JET_READER, 1);
    }

    // Both calls return a Database, so every test body is the same for either path.
    static std::unique_ptr<Database> open(const std::string& path) {
        return GetParam() == Reader::InProcess ? openDatabase(path) : openFencedDatabase(path);
    }

    // Reads a whole table into rows of column name -> value.
    static std::vector<std::map<std::string, Value>> readAll(Database& db, const char* name) {
        // next fills `row` with the next row's values and returns false after the last row, so the
        // vector is reused from row to row.
        auto table = db.table(name);
        std::vector<std::map<std::string, Value>> rows;
        std::vector<Value> row;
        while (table->next(row)) {
            std::map<std::string, Value> named;
            // Values are matched to columns by position, so a row has to hold its values in column
            // order.
            for (std::size_t i = 0; i < row.size(); ++i)
                named[table->columns()[i].name] = row[i];
            rows.push_back(named);
        }
        return rows;
    }

    // The table is opened again on every call. A missing column raises runtime_error, not
    // AppError, so the test fails on it.
    static Column column(Database& db, const char* table, const char* name) {
        const auto open = db.table(table);
        for (const auto& c : open->columns())
            if (c.name == name)
                return c;
        throw std::runtime_error(std::string("no column ") + name);
    }
};

} // namespace

// The name generator turns each parameter into a readable suffix for the test names.
INSTANTIATE_TEST_SUITE_P(Readers, JetSamples, ::testing::Values(Reader::InProcess, Reader::Helper),
                         [](const auto& param) {
                             return param.param == Reader::InProcess ? "InProcess" : "Helper";
                         });

// tables() lists user tables only, with no "MSys" system tables, and opening a table that does not
// exist raises AppError.
TEST_P(JetSamples, ListsUserTablesOnly) {
    auto db = open(sample("nwind.mdb"));
    const auto tables = db->tables();
    EXPECT_NE(std::find(tables.begin(), tables.end(), "Categories"), tables.end());
    // A table name with a non-ASCII letter has to come back intact.
    EXPECT_NE(std::find(tables.begin(), tables.end(), "Umsätze"), tables.end());
    for (const auto& t : tables)
        EXPECT_FALSE(t.starts_with("MSys")) << t;
    EXPECT_THROW(db->table("NoSuchTable"), AppError);
}

// Memo and OLE columns are read to their full length. Every picture is longer than 5000 bytes, and
// no description is empty.
TEST_P(JetSamples, MemoAndOleColumnsComeWhole) {
    auto db = open(sample("nwind.mdb"));
    EXPECT_EQ(column(*db, "Categories", "Description").kind, ColumnKind::Memo);
    EXPECT_EQ(column(*db, "Categories", "Picture").kind, ColumnKind::LongBinary);
    // CategoryID is an AutoNumber column and must be marked as one.
    EXPECT_TRUE(column(*db, "Categories", "CategoryID").autoNumber);

    const auto rows = readAll(*db, "Categories");
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& row : rows) {
        const auto& picture = std::get<std::vector<uint8_t>>(row.at("Picture"));
        EXPECT_GT(picture.size(), 5000u);
        EXPECT_FALSE(std::get<std::string>(row.at("Description")).empty());
    }
}

// Money values arrive as text and Yes/No values as bool. Missing values stay monostate and do not
// become empty strings.
TEST_P(JetSamples, MoneyBooleanAndNullsKeepTheirKind) {
    auto db = open(sample("nwind.mdb"));
    EXPECT_EQ(column(*db, "Products", "UnitPrice").kind, ColumnKind::Money);
    EXPECT_EQ(column(*db, "Products", "Discontinued").kind, ColumnKind::Boolean);
    const auto products = readAll(*db, "Products");
    ASSERT_FALSE(products.empty());
    int discontinued = 0;
    for (const auto& p : products) {
        EXPECT_TRUE(std::holds_alternative<std::string>(p.at("UnitPrice")));
        // The count has to lie strictly between zero and the row count, so both boolean values
        // occur.
        discontinued += std::get<bool>(p.at("Discontinued")) ? 1 : 0;
    }
    EXPECT_GT(discontinued, 0);
    EXPECT_LT(discontinued, static_cast<int>(products.size()));

    // Some customers have no region: those are nulls, not empty texts.
    int nulls = 0, texts = 0;
    // A Region value is either monostate for a null or a string. Empty strings count in neither
    // tally.
    for (const auto& c : readAll(*db, "Customers")) {
        if (std::holds_alternative<std::monostate>(c.at("Region")))
            ++nulls;
        else if (!std::get<std::string>(c.at("Region")).empty())
            ++texts;
    }
    EXPECT_GT(nulls, 0);
    EXPECT_GT(texts, 0);
}

// A Jet 4 file: the short text column reports 255 as its size, and date/time values come as text
// in "YYYY-MM-DD hh:mm:ss" form.
TEST_P(JetSamples, Jet4TextAndDates) {
    auto db = open(sample("DateTestDatabase.mdb"));
    EXPECT_EQ(column(*db, "DateTest", "ShortTextCol").size, 255);
    const auto rows = readAll(*db, "DateTest");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(std::get<int64_t>(rows[0].at("IDCol")), 1);
    EXPECT_EQ(std::get<std::string>(rows[0].at("LongTextCol")), "Hello");
    EXPECT_EQ(std::get<std::string>(rows[0].at("DateTimeCol")), "2021-12-02 00:00:00");
}

// looksLikeJet judges header bytes and isJetFile judges a file on disk. openDatabase raises
// AppError for a file that is not a Jet file.
TEST(JetFile, RecognisesOnlyJetHeaders) {
    const std::string sqliteHeader = "SQLite format 3";
    EXPECT_FALSE(
        looksLikeJet({reinterpret_cast<const uint8_t*>(sqliteHeader.data()), sqliteHeader.size()}));
    // The plain-text file is written to the temp folder and removed at the end.
    const auto path = std::filesystem::temp_directory_path() / "not-a-jet-file.mdb";
    std::ofstream(path) << "plain text";
    EXPECT_FALSE(isJetFile(path.string()));
    EXPECT_THROW(openDatabase(path.string()), AppError);
    std::filesystem::remove(path);
}

// Both columns of a two-column primary key must be marked, while columns outside the key stay
// unmarked.
TEST_P(JetSamples, PrimaryKeyColumnsAreMarked) {
    auto db = open(sample("nwind.mdb"));
    EXPECT_TRUE(column(*db, "Categories", "CategoryID").primaryKey);
    EXPECT_FALSE(column(*db, "Categories", "CategoryName").primaryKey);
    // A key of two columns marks both.
    EXPECT_TRUE(column(*db, "Order Details", "OrderID").primaryKey);
    EXPECT_TRUE(column(*db, "Order Details", "ProductID").primaryKey);
    EXPECT_FALSE(column(*db, "Order Details", "Quantity").primaryKey);
}
