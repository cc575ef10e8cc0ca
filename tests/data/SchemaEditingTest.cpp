// Schema commands against real site databases: kinds survive, rebuilds keep data, keys,
// references and the autonumber, and refusals leave the database as it was.

#include "data/SchemaEditing.h"

#include "WorkspaceFixture.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"

#include <QSqlQuery>

namespace tkm::test {
namespace {

// Each test opens the site database first. The helpers read the schema back through tableColumns,
// so checks see what the database really holds.
class SchemaEditingTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        openModule();
    }
    QSqlDatabase db() { return module.database(); }
    const SqlDialect& dialect() { return module.dialect(); }

    // A missing column records a test failure and returns an empty ColumnInfo, so the rest of the
    // test still runs.
    ColumnInfo column(const QString& table, const QString& name) {
        for (const auto& info : tableColumns(db(), table))
            if (info.name == name)
                return info;
        ADD_FAILURE() << "no column " << name.toStdString();
        return {};
    }
    QVariant scalar(const QString& statement) {
        QSqlQuery query(db());
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        // Returns the first value of the first row, or an invalid QVariant when the query yields
        // no rows.
        return query.next() ? query.value(0) : QVariant();
    }
    // A parent with three records and a detail table referring to them.
    void makeParentAndDetail() {
        // AUTOINCREMENT keeps a counter that never reuses numbers, so the three parents get 1, 2
        // and 3.
        runStatement(db(), "CREATE TABLE Дома (\"№\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "Адрес TEXT(50))");
        for (const char* address : {"a", "b", "c"})
            runStatement(db(), "INSERT INTO Дома (Адрес) VALUES (?)", {QString(address)});
        // The detail table refers to Дома. Its single record points at parent 2.
        createDetailTable(db(), dialect(), "Подъезды", "Дома");
        runStatement(db(), "INSERT INTO Подъезды (\"№ записи\") VALUES (2)");
    }
};

TEST(ColumnDialogChoices, TypeWordsSizesAndTypeTexts) {
    // The dialog offers 15 type words. A size count is the number of size choices: 255 for the
    // text words, 510 for BINARY, and 0 for a word without a size.
    ASSERT_EQ(columnTypeWords().size(), 15);
    EXPECT_EQ(columnTypeWords().first(), "MONEY");
    EXPECT_EQ(columnTypeWords().last(), "NUMERIC");
    EXPECT_EQ(columnSizeCount("TEXT"), 255);
    EXPECT_EQ(columnSizeCount("CHARACTER"), 255);
    EXPECT_EQ(columnSizeCount("BINARY"), 510);
    EXPECT_EQ(columnSizeCount("INTEGER"), 0);

    const auto text = parseColumnDefinition("Дом", "TEXT(255) NOT NULL");
    EXPECT_EQ(text.type, (ColumnType{ColumnKind::Text, 255}));
    EXPECT_TRUE(text.notNull);
    EXPECT_EQ(parseColumnDefinition("x", "BINARY(16)").type, (ColumnType{ColumnKind::Binary, 16}));
    EXPECT_FALSE(parseColumnDefinition("x", "INTEGER").notNull);
    // No type chosen, or a word no database knows: refused before anything runs.
    for (const char* bad : {"", " NOT NULL", "WHATEVER(3)", "COUNTER"})
        EXPECT_THROW(parseColumnDefinition("x", bad), AppError) << bad;

    // A table name that is empty or starts with an underscore is not a user table.
    EXPECT_TRUE(isUserTableName("Подъезды"));
    EXPECT_FALSE(isUserTableName(""));
    EXPECT_FALSE(isUserTableName("_Подъезды"));
}

TEST_F(SchemaEditingTest, EveryDialogTypeKeepsItsKind) {
    addSites(2, 8192);
    int n = 0;
    // Every word gets a column named c0, c1 and so on. A sized word gets its size count minus 7,
    // so TEXT becomes TEXT(248) and BINARY becomes BINARY(503).
    for (const auto& word : columnTypeWords()) {
        const int sizes = columnSizeCount(word);
        const QString typeText = sizes ? QStringLiteral("%1(%2)").arg(word).arg(sizes - 7) : word;
        const auto definition = parseColumnDefinition(QStringLiteral("c%1").arg(n++), typeText);
        addColumn(db(), dialect(), ProductBaseTable, definition);
        const auto info = column(ProductBaseTable, definition.name);
        EXPECT_EQ(info.type, definition.type) << typeText.toStdString();
    }
    // The column numbers follow columnTypeWords' order, so c8 and c4 depend on that order staying
    // as it is.
    EXPECT_EQ(column(ProductBaseTable, "c8").type.kind, ColumnKind::LongBinary); // IMAGE
    EXPECT_EQ(column(ProductBaseTable, "c4").type.kind, ColumnKind::Boolean);    // BIT
    EXPECT_EQ(column(ProductBaseTable, "c2").type, (ColumnType{ColumnKind::Text, 248}));
}

TEST_F(SchemaEditingTest, RequiredColumnOnFilledTableKeepsRowsKeyAndCounter) {
    addSites(3, 8192);
    // Deleting record 3 leaves the AUTOINCREMENT counter at 3, so the next record must get 4.
    run("DELETE FROM \"База изделий\" WHERE \"№\" = 3"); // the counter stays past 3
    const QByteArray image =
        scalar("SELECT \"КФ\" FROM \"База изделий\" WHERE \"№\" = 2").toByteArray();

    // Index names are sorted before joining, so the comparison does not depend on the order SQLite
    // lists them in.
    const auto indexes = [&] {
        return scalar("SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE "
                      "type = 'index' AND tbl_name = 'База изделий' ORDER BY name)")
            .toString();
    };
    const QString indexesBefore = indexes();
    addColumn(db(), dialect(), ProductBaseTable,
              parseColumnDefinition("Дом2", "TEXT(255) NOT NULL"));
    EXPECT_EQ(indexes(), indexesBefore); // the rebuilt table keeps its indexes
    addColumn(db(), dialect(), ProductBaseTable,
              parseColumnDefinition("Этажи", "INTEGER NOT NULL"));

    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\" WHERE Дом2 = '' AND Этажи = 0").toInt(),
              2);
    EXPECT_EQ(scalar("SELECT \"КФ\" FROM \"База изделий\" WHERE \"№\" = 2").toByteArray(), image);
    EXPECT_TRUE(column(ProductBaseTable, "Дом2").notNull);
    EXPECT_EQ(column(ProductBaseTable, RecordNoField).type.kind, ColumnKind::AutoNumber);
    // New records must fill the column; the next number is 4, not 3.
    EXPECT_THROW(run("INSERT INTO \"База изделий\" (Этажи) VALUES (1)"), DatabaseError);
    run("INSERT INTO \"База изделий\" (Дом2, Этажи) VALUES ('x', 1)");
    // A maximum of 4 rather than 3 shows the counter survived both rebuilds.
    EXPECT_EQ(scalar("SELECT max(\"№\") FROM \"База изделий\"").toInt(), 4);
}

TEST_F(SchemaEditingTest, ChangingATypeConvertsOrRefusesAndKeepsTheReferences) {
    makeParentAndDetail();
    // Every address becomes "17" except record 2, which becomes "0042", so the conversion must
    // drop leading zeros.
    runStatement(db(), "UPDATE Дома SET Адрес = '17' WHERE \"№\" <> 2");
    runStatement(db(), "UPDATE Дома SET Адрес = '0042' WHERE \"№\" = 2");

    // The texts convert to integers, so "0042" becomes 42.
    changeColumn(db(), dialect(), "Дома", parseColumnDefinition("Адрес", "INTEGER"));
    EXPECT_EQ(column("Дома", "Адрес").type.kind, ColumnKind::Integer);
    EXPECT_EQ(scalar("SELECT Адрес FROM Дома WHERE \"№\" = 2").toInt(), 42);
    EXPECT_EQ(referencingTables(db(), "Дома"), QStringList{"Подъезды"});
    EXPECT_EQ(column("Дома", RecordNoField).type.kind, ColumnKind::AutoNumber);

    // Data that does not fit: refused, and the column keeps its type and values.
    runStatement(db(), "UPDATE Дома SET Адрес = 'abc' WHERE \"№\" = 1");
    // 'abc' cannot become a SMALLINT, and its three characters do not fit TEXT(2). Both changes
    // are refused.
    EXPECT_THROW(changeColumn(db(), dialect(), "Дома", parseColumnDefinition("Адрес", "SMALLINT")),
                 AppError);
    EXPECT_THROW(changeColumn(db(), dialect(), "Дома", parseColumnDefinition("Адрес", "TEXT(2)")),
                 AppError);
    // After both refusals the column is still integer and still holds 'abc'.
    EXPECT_EQ(column("Дома", "Адрес").type.kind, ColumnKind::Integer);
    EXPECT_EQ(scalar("SELECT Адрес FROM Дома WHERE \"№\" = 1").toString(), "abc");

    // A rebuilt detail table keeps its reference; the parent's key is enforced through it.
    changeColumn(db(), dialect(), "Подъезды",
                 parseColumnDefinition("№ записи", "INTEGER NOT NULL"));
    // Rebuilding the detail table keeps its reference to Дома.
    EXPECT_EQ(referencingTables(db(), "Дома"), QStringList{"Подъезды"});
    EXPECT_EQ(scalar("SELECT \"№ записи\" FROM Подъезды").toInt(), 2);
}

TEST_F(SchemaEditingTest, DetailTablesAndDropping) {
    makeParentAndDetail();
    EXPECT_EQ(column("Подъезды", RecordNoField).type.kind, ColumnKind::AutoNumber);
    // The parent reference in a detail table is required.
    EXPECT_TRUE(column("Подъезды", ParentRecordField).notNull);

    // A referenced table is refused and stays; the detail table itself may go.
    EXPECT_THROW(dropTable(db(), dialect(), "Дома"), AppError);
    EXPECT_TRUE(tableNames(db()).contains("Дома"));
    // The detail table is dropped first. After that nothing refers to Дома, so it can go too.
    dropTable(db(), dialect(), "Подъезды");
    dropTable(db(), dialect(), "Дома");
    EXPECT_FALSE(tableNames(db()).contains("Дома"));

    // A parent without a key cannot be referred to; a used name is the engine's refusal.
    runStatement(db(), "CREATE TABLE Голая (x TEXT)");
    // A parent without a key is refused by this code's own check. A name already in use is left
    // for the engine to refuse.
    EXPECT_THROW(createDetailTable(db(), dialect(), "Дети", "Голая"), AppError);
    EXPECT_THROW(createDetailTable(db(), dialect(), "Голая", ProductBaseTable), DatabaseError);
}

TEST_F(SchemaEditingTest, DroppingColumns) {
    addSites(2, 100);
    addColumn(db(), dialect(), ProductBaseTable, parseColumnDefinition("Лишняя", "MEMO"));
    removeColumn(db(), dialect(), ProductBaseTable, "Лишняя");
    // After removing the extra column, the table is back to its standard column count.
    EXPECT_EQ(tableColumns(db(), ProductBaseTable).size(), productBaseColumns().size());
    // A column with a sort index goes, and its index with it.
    const QString indexed = productBaseIndexedColumns().first();
    // Removing an indexed column removes its index with it, leaving one column fewer.
    removeColumn(db(), dialect(), ProductBaseTable, indexed);
    EXPECT_EQ(tableColumns(db(), ProductBaseTable).size(), productBaseColumns().size() - 1);
    EXPECT_THROW(removeColumn(db(), dialect(), ProductBaseTable, "Нет такой"), DatabaseError);
}

TEST_F(SchemaEditingTest, KeyAndReferenceColumnsAreNotDroppedAndSayWhy) {
    makeParentAndDetail();
    // Метки has a UNIQUE column, which gives the third refusal reason.
    runStatement(db(), "CREATE TABLE Метки (\"№\" INTEGER PRIMARY KEY, Код TEXT UNIQUE)");
    const struct {
        const char* table;
        const char* column;
        const char* reason;
    } cases[] = {
        {"Дома", "№", "это ключ таблицы \"Дома\""},
        {"Подъезды", "№ записи",
         "ею записи таблицы \"Подъезды\" ссылаются на записи таблицы "
         "\"Дома\""},
        {"Метки", "Код", "её значения не должны повторяться"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        try {
            // This overload takes the whole module and must refuse with an explained message
            // before the engine is asked.
            removeColumn(module, QString::fromUtf8(c.table), QString::fromUtf8(c.column));
            ADD_FAILURE() << "dropped";
        } catch (const DatabaseError& error) {
            ADD_FAILURE() << "the engine's refusal: " << error.what();
        } catch (const AppError& error) {
            const std::string text = error.what();
            // An rfind at position 0 returns 0 only when the text starts with the prefix.
            EXPECT_EQ(text.rfind("Колонку \"" + std::string(c.column) + "\" нельзя удалить: ", 0),
                      0u)
                << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        // After each refusal the column must still exist.
        EXPECT_EQ(column(QString::fromUtf8(c.table), QString::fromUtf8(c.column)).name,
                  QString::fromUtf8(c.column));
    }
}

} // namespace
} // namespace tkm::test
