// Jet files read through the helper armjet: its record stream carries every value exactly, and
// a helper that crashes, loops, takes memory without end or meets a damaged file becomes a
// clear error while this process carries on.

#include "jet/JetReaderProcess.h"
#include "core/Errors.h"
#include "jet/JetRecordStream.h"
#include "jet/MdbDatabase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace tkm;
using namespace tkm::jet;

namespace {

namespace fs = std::filesystem;

std::string sample(const char* name) {
    return std::string(JET_SAMPLES) + "/" + name;
}

// Short limits, so that a stuck helper is given up on quickly (yet not one that is only slow
// on a loaded machine).
ReaderLimits testLimits() {
    ReaderLimits limits;
    limits.memoryBytes = std::size_t(512) << 20;
    limits.processorTime = std::chrono::seconds(10);
    limits.silence = std::chrono::milliseconds(5000);
    return limits;
}

// The text of the AppError `read` raises; empty when it raises none.
std::string errorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const AppError& error) {
        return error.what();
    }
    return {};
}

int64_t readAll(Table& table) {
    int64_t rows = 0;
    std::vector<Value> row;
    while (table.next(row))
        ++rows;
    return rows;
}

bool childrenLeft() {
    return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

class JetReaderProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(sample("nwind.mdb")))
            GTEST_SKIP() << "sample Jet files not found beside the repository";
        ::setenv("TKM_JET_READER", JET_READER, 1);
        folder = fs::temp_directory_path() /
                 ("jet-reader-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override {
        ::unsetenv("TKM_JET_READER_FAULT");
        fs::remove_all(folder);
    }

    // A copy of nwind.mdb with `count` pages (2048 bytes each) from `page` on overwritten
    // with `fill`.
    std::string damagedCopy(std::size_t page, std::size_t count, char fill) {
        const std::string path = (folder / "damaged.mdb").string();
        fs::copy_file(sample("nwind.mdb"), path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(page * 2048));
        const std::string bytes(count * 2048, fill);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path folder;
};

} // namespace

TEST_F(JetReaderProcessTest, TheStreamCarriesEveryValueOfEveryTableExactly) {
    for (const char* file : {"nwind.mdb", "DateTestDatabase.mdb"}) {
        SCOPED_TRACE(file);
        const auto direct = openDatabase(sample(file));
        const auto fenced = openFencedDatabase(sample(file));
        ASSERT_EQ(fenced->tables(), direct->tables());
        for (const auto& name : direct->tables()) {
            SCOPED_TRACE(name);
            const auto expected = direct->table(name);
            const auto got = fenced->table(name);
            ASSERT_EQ(got->columns().size(), expected->columns().size());
            for (std::size_t i = 0; i < got->columns().size(); ++i) {
                const auto& a = got->columns()[i];
                const auto& b = expected->columns()[i];
                EXPECT_TRUE(a.name == b.name && a.kind == b.kind && a.size == b.size &&
                            a.autoNumber == b.autoNumber && a.primaryKey == b.primaryKey)
                    << a.name;
            }
            EXPECT_EQ(got->declaredRows(), expected->declaredRows());
            std::vector<Value> mine, theirs;
            int64_t rows = 0;
            while (expected->next(theirs)) {
                ASSERT_TRUE(got->next(mine)) << "row " << rows;
                ASSERT_EQ(mine, theirs) << "row " << rows;
                ++rows;
            }
            EXPECT_FALSE(got->next(mine));
            EXPECT_EQ(rows, expected->declaredRows());
        }
    }
    EXPECT_FALSE(childrenLeft());
}

TEST_F(JetReaderProcessTest, AHelperThatCrashesLoopsOrGrowsBecomesAClearError) {
    for (const char* fault : {"crash", "loop", "grow"}) {
        SCOPED_TRACE(fault);
        ::setenv("TKM_JET_READER_FAULT", fault, 1);
        int waits = 0;
        const auto db = openFencedDatabase(sample("nwind.mdb"), testLimits(), [&] { ++waits; });
        const std::string error = errorOf([&] { readAll(*db->table("Categories")); });
        EXPECT_EQ(error.find("Файл \"" + sample("nwind.mdb") +
                             "\" повреждён или не читается (таблица Categories: "),
                  0u)
            << error;
        EXPECT_FALSE(childrenLeft()); // the helper was ended and reaped
        if (std::string(fault) == "loop") {
            EXPECT_GT(waits, 5); // the caller could keep its window painted meanwhile
        }
    }
}

TEST_F(JetReaderProcessTest, DamagedFilesFailNamingTheTable) {
    const struct {
        const char* name;
        std::size_t page, count;
        char fill;
        const char* expected;
    } cases[] = {
        // Data pages of "Order Details" (78 rows each) and of "Orders": rows go missing.
        {"data page zeroed", 418, 1, '\0', "таблица Order Details: прочитано 2077 строк из 2155"},
        {"data page garbled", 452, 1, '\x5A', "таблица Orders: прочитано 813 строк из 830"},
        // The definition page of "Order Details".
        {"definition zeroed", 415, 1, '\0', "таблица Order Details: описание таблицы не читается"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = damagedCopy(c.page, c.count, c.fill);
        const auto db = openFencedDatabase(path);
        std::string error;
        for (const auto& name : db->tables()) {
            error = errorOf([&] { readAll(*db->table(name)); });
            if (!error.empty())
                break;
        }
        EXPECT_EQ(error, "Файл \"" + path + "\" повреждён или не читается (" + c.expected + ")");
    }
    // A file cut short lists too few tables: it is refused before anything is read.
    const std::string cut = (folder / "cut.mdb").string();
    fs::copy_file(sample("nwind.mdb"), cut);
    fs::resize_file(cut, 2048 * 700);
    EXPECT_EQ(errorOf([&] { openFencedDatabase(cut, testLimits()); }),
              "Файл \"" + cut + "\" повреждён или не читается (список таблиц не читается)");
    EXPECT_FALSE(childrenLeft());
}

TEST_F(JetReaderProcessTest, MissingFilesTablesAndHelperAreToldApart) {
    const auto db = openFencedDatabase(sample("nwind.mdb"));
    EXPECT_THROW(db->table("NoSuchTable"), MissingTable);
    EXPECT_EQ(readAll(*db->table("MSysRelationships")),
              db->table("MSysRelationships")->declaredRows());
    EXPECT_EQ(errorOf([&] { openFencedDatabase((folder / "absent.mdb").string()); }),
              "Файл " + (folder / "absent.mdb").string() + " не найден");
    ::setenv("TKM_JET_READER", (folder / "no-such-helper").c_str(), 1);
    EXPECT_EQ(errorOf([] {
                  openFencedDatabase(sample("nwind.mdb"));
              }).find("Не найдена программа чтения файлов Jet"),
              0u);
}

TEST(JetRecordStream, RecordsSurviveAnySplitAndBrokenStreamsAreRefused) {
    std::vector<uint8_t> stream;
    const std::vector<Column> columns{{"Код", ColumnKind::LongInteger, 4, true, true},
                                      {"Фото", ColumnKind::LongBinary, 0, false, false}};
    appendColumns(stream, columns, 2);
    const std::vector<Value> row{int64_t{-5}, std::vector<uint8_t>{0, 1, 255}};
    appendRow(stream, row);
    appendRow(stream, {std::monostate{}, std::string("Текст\0с нулём", 22)});
    appendRow(stream, {true, -0.125});
    appendEnd(stream, 3);

    RecordReader reader;
    std::vector<Record> records;
    for (uint8_t byte : stream) { // one byte at a time, as a slow pipe may deliver them
        reader.feed(std::span(&byte, 1));
        while (auto record = reader.next())
            records.push_back(std::move(*record));
    }
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].columns[0].name, "Код");
    EXPECT_TRUE(records[0].columns[0].primaryKey);
    EXPECT_EQ(records[0].count, 2);
    EXPECT_EQ(records[1].values, row);
    EXPECT_EQ(std::get<std::string>(records[2].values[1]).size(), 22u);
    EXPECT_EQ(std::get<double>(records[3].values[1]), -0.125);
    EXPECT_EQ(records[4].count, 3);
    EXPECT_EQ(reader.pending(), 0u);

    for (std::vector<uint8_t> broken : {
             std::vector<uint8_t>{'Q', 0, 0, 0, 0},                // no such record
             std::vector<uint8_t>{'R', 0, 0, 0, 0x7F},             // longer than any record
             std::vector<uint8_t>{'E', 2, 0, 0, 0, 1, 2},          // an end with a short count
             std::vector<uint8_t>{'R', 5, 0, 0, 0, 1, 0, 0, 0, 9}, // a value of no kind
         }) {
        RecordReader bad;
        bad.feed(broken);
        EXPECT_THROW(bad.next(), AppError);
    }
}
