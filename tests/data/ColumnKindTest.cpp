/*
 * Tests how Jet type texts map to column types, how the SQLite dialect creates tables and quotes
 * names, and which tables the browser lists. columnTypeFromJet parses a type text and jetTypeText
 * writes one back. createTable builds the table and tableColumns reads the declared types from it.
 * The round trip runs against a real database in a temporary directory, so both directions are
 * checked together. It also checks that text kinds keep "0123" as text under the engine's type
 * affinity.
 */
#include "data/ColumnKind.h"
#include "data/DatabaseError.h"
#include "data/Schema.h"
#include "data/SiteDatabase.h"
#include "data/SqlDialect.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tkm;

TEST(ColumnKind, JetTypeTextsParse) {
    const struct {
        const char* jet;
        ColumnType type;
    } cases[] = {
        {"COUNTER", {ColumnKind::AutoNumber, 0}}, {"TEXT(16)", {ColumnKind::Text, 16}},
        {"text ( 5 )", {ColumnKind::Text, 5}},    {"TEXT", {ColumnKind::Memo, 0}},
        {"VARCHAR", {ColumnKind::Text, 255}},     {"Memo", {ColumnKind::Memo, 0}},
        {"IMAGE", {ColumnKind::LongBinary, 0}},   {"Blob", {ColumnKind::LongBinary, 0}},
        {"BIT", {ColumnKind::Boolean, 0}},        {"Integer", {ColumnKind::Integer, 0}},
        {"SmallInt", {ColumnKind::SmallInt, 0}},  {"Currency", {ColumnKind::Money, 0}},
        {"DateTime", {ColumnKind::Date, 0}},      {"Float", {ColumnKind::Double, 0}},
        {"BINARY(8)", {ColumnKind::Binary, 8}},   {"Word", {ColumnKind::SmallInt, 0}},
        {"Guid", {ColumnKind::Guid, 0}},          {"Frobnicate", {ColumnKind::Unknown, 0}},
        {"", {ColumnKind::Unknown, 0}},
    };
    // Parsing ignores case and spaces inside the parentheses. A sized TEXT is Text and a bare TEXT
    // is Memo. VARCHAR without a size becomes Text of 255. An unknown or empty text gives Unknown
    // with size 0.
    for (const auto& c : cases)
        EXPECT_EQ(columnTypeFromJet(QString::fromUtf8(c.jet)), c.type) << c.jet;
    // Memo counts as a blob kind along with LongBinary; sized Text does not.
    EXPECT_TRUE(isBlobKind(ColumnKind::LongBinary));
    EXPECT_TRUE(isBlobKind(ColumnKind::Memo));
    EXPECT_FALSE(isBlobKind(ColumnKind::Text));
}

// Every kind survives the trip through a real table's declared type, and a text that looks
// like a number stays text in the text kinds (the engine's affinity would otherwise turn
// "0123" into 123).
TEST(ColumnKind, DeclaredTypesKeepKindAndAffinity) {
    QTemporaryDir dir;
    ScopedDatabase database(dir.filePath("k.sqlite"), true);
    const SqliteDialect dialect;
    const ColumnKind kinds[] = {ColumnKind::Integer, ColumnKind::SmallInt, ColumnKind::Byte,
                                ColumnKind::Text,    ColumnKind::Memo,     ColumnKind::LongBinary,
                                ColumnKind::Boolean, ColumnKind::Date,     ColumnKind::Money,
                                ColumnKind::Single,  ColumnKind::Double,   ColumnKind::Guid,
                                ColumnKind::Binary};
    QList<ColumnDefinition> columns{{"№", {ColumnKind::AutoNumber, 0}, true, true}};
    for (const auto kind : kinds) {
        // Only Text and Binary take a size, here 12; every other kind is given 0.
        const int size = kind == ColumnKind::Text || kind == ColumnKind::Binary ? 12 : 0;
        // Each column is named after its own Jet type text, which is why later statements refer to
        // columns such as "TEXT(12)" and "IMAGE".
        columns << ColumnDefinition{jetTypeText({kind, size}), {kind, size}};
    }
    runStatement(database.db(), dialect.createTable("t", columns));
    const auto read = tableColumns(database.db(), "t");
    ASSERT_EQ(read.size(), columns.size());
    // tableColumns returns the columns in declaration order, so each one is compared with its
    // definition at the same index.
    for (qsizetype i = 0; i < columns.size(); ++i)
        EXPECT_EQ(read[i].type, columns[i].type) << read[i].declaredType.toStdString();

    const char* textColumns[] = {"TEXT(12)", "MEMO", "GUID", "DATETIME"};
    for (const char* column : textColumns) {
        runStatement(database.db(),
                     QStringLiteral("INSERT INTO t (%1) VALUES (?)")
                         .arg(dialect.quote(QString::fromUtf8(column))),
                     {QStringLiteral("0123")});
        QSqlQuery query(database.db());
        // typeof gives the storage class actually used, and the last_insert_rowid() condition
        // picks only the row just inserted.
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT %1, typeof(%1) FROM t WHERE rowid = "
                                              "last_insert_rowid()")
                                   .arg(dialect.quote(QString::fromUtf8(column)))));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "0123") << column;
        EXPECT_EQ(query.value(1).toString(), "text") << column;
    }
    // An image given as hexadecimal text is not turned into a number either.
    runStatement(database.db(), "INSERT INTO t (\"IMAGE\") VALUES (?)", {QStringLiteral("00123")});
    QSqlQuery query(database.db());
    ASSERT_TRUE(query.exec("SELECT typeof(\"IMAGE\") FROM t WHERE rowid = last_insert_rowid()"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), "text");
}

TEST(QuoteIdentifier, AwkwardNamesStayOneName) {
    QTemporaryDir dir;
    ScopedDatabase database(dir.filePath("q.sqlite"), true);
    const SqliteDialect dialect;
    // These names hold brackets, double quotes, an apostrophe, a whole statement, a space and
    // non-ASCII letters.
    const QString names[] = {"a]b", "say \"hi\"", "it's", "[x]", "x; DROP TABLE t; --", "№ п/п"};
    for (const auto& name : names) {
        // Each name is used as both the table name and its only column name.
        runStatement(database.db(), dialect.createTable(name, {{name, {ColumnKind::Text, 10}}}));
        runStatement(database.db(),
                     QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                         .arg(dialect.quote(name), dialect.quote(name)),
                     {name});
        const auto columns = tableColumns(database.db(), name);
        ASSERT_EQ(columns.size(), 1);
        EXPECT_EQ(columns[0].name, name);
    }
    // One table per name means no quoted name was split into more statements or lost.
    EXPECT_EQ(tableNames(database.db()).size(), std::size(names));
    // An empty name and a name made only of a NUL character are both refused with AppError.
    EXPECT_THROW(quoteIdentifier(u""), AppError);
    EXPECT_THROW(quoteIdentifier(QString(QChar(0))), AppError);
}

TEST(SqlDialect, BrowserTablesHideWorkTablesAndSortIgnoringCase) {
    // Names starting with "__" are hidden, but a single leading "_" stays. Sorting ignores case,
    // so "b" and "B" compare equal and keep their input order, and the Cyrillic names come after
    // the Latin ones.
    EXPECT_EQ(browsableTables({"b", "__Ключи", "А", "a", "_x", "Б", "B"}),
              (QStringList{"_x", "a", "b", "B", "А", "Б"}));
}
