// Schema commands against real site databases: kinds survive, rebuilds keep data, keys,
// references and the autonumber, and refusals leave the database as it was.

#include "SchemaEditing.h"

#include "DatabaseError.h"
#include "Schema.h"
#include "WorkspaceFixture.h"

#include <QSqlQuery>

namespace tkm::test {
namespace {

class SchemaEditingTest : public WorkspaceTest {
  protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        openModule();
    }
    QSqlDatabase db() { return module.MainConnection(); }
    const SqlDialect& dialect() { return module.Dialect(); }

    ColumnInfo column(const QString& table, const QString& name) {
        for (const auto& info : TableColumns(db(), table))
            if (info.name == name)
                return info;
        ADD_FAILURE() << "no column " << name.toStdString();
        return {};
    }
    QVariant scalar(const QString& statement) {
        QSqlQuery query(db());
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }
    // A parent with three records and a detail table referring to them.
    void makeParentAndDetail() {
        RunStatement(db(), "CREATE TABLE Дома (\"№\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "Адрес TEXT(50))");
        for (const char* address : {"a", "b", "c"})
            RunStatement(db(), "INSERT INTO Дома (Адрес) VALUES (?)", {QString(address)});
        CreateDetailTable(db(), dialect(), "Подъезды", "Дома");
        RunStatement(db(), "INSERT INTO Подъезды (\"№ записи\") VALUES (2)");
    }
};

TEST(ColumnDialogChoices, TypeWordsSizesAndTypeTexts) {
    ASSERT_EQ(ColumnTypeWords().size(), 15);
    EXPECT_EQ(ColumnTypeWords().first(), "MONEY");
    EXPECT_EQ(ColumnTypeWords().last(), "NUMERIC");
    EXPECT_EQ(ColumnSizeCount("TEXT"), 255);
    EXPECT_EQ(ColumnSizeCount("CHARACTER"), 255);
    EXPECT_EQ(ColumnSizeCount("BINARY"), 510);
    EXPECT_EQ(ColumnSizeCount("INTEGER"), 0);

    const auto text = ParseColumnDefinition("Дом", "TEXT(255) NOT NULL");
    EXPECT_EQ(text.type, (ColumnType{ColumnKind::Text, 255}));
    EXPECT_TRUE(text.notNull);
    EXPECT_EQ(ParseColumnDefinition("x", "BINARY(16)").type, (ColumnType{ColumnKind::Binary, 16}));
    EXPECT_FALSE(ParseColumnDefinition("x", "INTEGER").notNull);
    // No type chosen, or a word no database knows: refused before anything runs.
    for (const char* bad : {"", " NOT NULL", "WHATEVER(3)", "COUNTER"})
        EXPECT_THROW(ParseColumnDefinition("x", bad), AppError) << bad;

    EXPECT_TRUE(IsUserTableName("Подъезды"));
    EXPECT_FALSE(IsUserTableName(""));
    EXPECT_FALSE(IsUserTableName("_Подъезды"));
}

TEST_F(SchemaEditingTest, EveryDialogTypeKeepsItsKind) {
    addSites(2, 8192);
    int n = 0;
    for (const auto& word : ColumnTypeWords()) {
        const int sizes = ColumnSizeCount(word);
        const QString typeText = sizes ? QStringLiteral("%1(%2)").arg(word).arg(sizes - 7) : word;
        const auto definition = ParseColumnDefinition(QStringLiteral("c%1").arg(n++), typeText);
        AddColumn(db(), dialect(), ProductBaseTable, definition);
        const auto info = column(ProductBaseTable, definition.name);
        EXPECT_EQ(info.type, definition.type) << typeText.toStdString();
    }
    EXPECT_EQ(column(ProductBaseTable, "c8").type.kind, ColumnKind::LongBinary); // IMAGE
    EXPECT_EQ(column(ProductBaseTable, "c4").type.kind, ColumnKind::Boolean);    // BIT
    EXPECT_EQ(column(ProductBaseTable, "c2").type, (ColumnType{ColumnKind::Text, 248}));
}

TEST_F(SchemaEditingTest, RequiredColumnOnFilledTableKeepsRowsKeyAndCounter) {
    addSites(3, 8192);
    run("DELETE FROM \"База изделий\" WHERE \"№\" = 3"); // the counter stays past 3
    const QByteArray image =
        scalar("SELECT \"КФ\" FROM \"База изделий\" WHERE \"№\" = 2").toByteArray();

    const auto indexes = [&] {
        return scalar("SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE "
                      "type = 'index' AND tbl_name = 'База изделий' ORDER BY name)")
            .toString();
    };
    const QString indexesBefore = indexes();
    AddColumn(db(), dialect(), ProductBaseTable,
              ParseColumnDefinition("Дом2", "TEXT(255) NOT NULL"));
    EXPECT_EQ(indexes(), indexesBefore); // the rebuilt table keeps its indexes
    AddColumn(db(), dialect(), ProductBaseTable,
              ParseColumnDefinition("Этажи", "INTEGER NOT NULL"));

    EXPECT_EQ(scalar("SELECT count(*) FROM \"База изделий\" WHERE Дом2 = '' AND Этажи = 0").toInt(),
              2);
    EXPECT_EQ(scalar("SELECT \"КФ\" FROM \"База изделий\" WHERE \"№\" = 2").toByteArray(), image);
    EXPECT_TRUE(column(ProductBaseTable, "Дом2").notNull);
    EXPECT_EQ(column(ProductBaseTable, RecordNoField).type.kind, ColumnKind::AutoNumber);
    // New records must fill the column; the next number is 4, not 3.
    EXPECT_THROW(run("INSERT INTO \"База изделий\" (Этажи) VALUES (1)"), DatabaseError);
    run("INSERT INTO \"База изделий\" (Дом2, Этажи) VALUES ('x', 1)");
    EXPECT_EQ(scalar("SELECT max(\"№\") FROM \"База изделий\"").toInt(), 4);
}

TEST_F(SchemaEditingTest, ChangingATypeConvertsOrRefusesAndKeepsTheReferences) {
    makeParentAndDetail();
    RunStatement(db(), "UPDATE Дома SET Адрес = '17' WHERE \"№\" <> 2");
    RunStatement(db(), "UPDATE Дома SET Адрес = '0042' WHERE \"№\" = 2");

    ChangeColumn(db(), dialect(), "Дома", ParseColumnDefinition("Адрес", "INTEGER"));
    EXPECT_EQ(column("Дома", "Адрес").type.kind, ColumnKind::Integer);
    EXPECT_EQ(scalar("SELECT Адрес FROM Дома WHERE \"№\" = 2").toInt(), 42);
    EXPECT_EQ(ReferencingTables(db(), "Дома"), QStringList{"Подъезды"});
    EXPECT_EQ(column("Дома", RecordNoField).type.kind, ColumnKind::AutoNumber);

    // Data that does not fit: refused, and the column keeps its type and values.
    RunStatement(db(), "UPDATE Дома SET Адрес = 'abc' WHERE \"№\" = 1");
    EXPECT_THROW(ChangeColumn(db(), dialect(), "Дома", ParseColumnDefinition("Адрес", "SMALLINT")),
                 AppError);
    EXPECT_THROW(ChangeColumn(db(), dialect(), "Дома", ParseColumnDefinition("Адрес", "TEXT(2)")),
                 AppError);
    EXPECT_EQ(column("Дома", "Адрес").type.kind, ColumnKind::Integer);
    EXPECT_EQ(scalar("SELECT Адрес FROM Дома WHERE \"№\" = 1").toString(), "abc");

    // A rebuilt detail table keeps its reference; the parent's key is enforced through it.
    ChangeColumn(db(), dialect(), "Подъезды",
                 ParseColumnDefinition("№ записи", "INTEGER NOT NULL"));
    EXPECT_EQ(ReferencingTables(db(), "Дома"), QStringList{"Подъезды"});
    EXPECT_EQ(scalar("SELECT \"№ записи\" FROM Подъезды").toInt(), 2);
}

TEST_F(SchemaEditingTest, DetailTablesAndDropping) {
    makeParentAndDetail();
    EXPECT_EQ(column("Подъезды", RecordNoField).type.kind, ColumnKind::AutoNumber);
    EXPECT_TRUE(column("Подъезды", ParentRecordField).notNull);

    // A referenced table is refused and stays; the detail table itself may go.
    EXPECT_THROW(DropTable(db(), dialect(), "Дома"), AppError);
    EXPECT_TRUE(TableNames(db()).contains("Дома"));
    DropTable(db(), dialect(), "Подъезды");
    DropTable(db(), dialect(), "Дома");
    EXPECT_FALSE(TableNames(db()).contains("Дома"));

    // A parent without a key cannot be referred to; a used name is the engine's refusal.
    RunStatement(db(), "CREATE TABLE Голая (x TEXT)");
    EXPECT_THROW(CreateDetailTable(db(), dialect(), "Дети", "Голая"), AppError);
    EXPECT_THROW(CreateDetailTable(db(), dialect(), "Голая", ProductBaseTable), DatabaseError);
}

TEST_F(SchemaEditingTest, DroppingColumns) {
    addSites(2, 100);
    AddColumn(db(), dialect(), ProductBaseTable, ParseColumnDefinition("Лишняя", "MEMO"));
    RemoveColumn(db(), dialect(), ProductBaseTable, "Лишняя");
    EXPECT_EQ(TableColumns(db(), ProductBaseTable).size(), ProductBaseColumns().size());
    // A column with a sort index goes, and its index with it.
    const QString indexed = ProductBaseIndexedColumns().first();
    RemoveColumn(db(), dialect(), ProductBaseTable, indexed);
    EXPECT_EQ(TableColumns(db(), ProductBaseTable).size(), ProductBaseColumns().size() - 1);
    EXPECT_THROW(RemoveColumn(db(), dialect(), ProductBaseTable, RecordNoField), DatabaseError);
    EXPECT_THROW(RemoveColumn(db(), dialect(), ProductBaseTable, "Нет такой"), DatabaseError);
}

} // namespace
} // namespace tkm::test
