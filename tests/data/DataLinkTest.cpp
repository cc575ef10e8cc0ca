/*
 * Reads and writes data-link files, the small text files that name a database provider and a data
 * source. decodeDataLinkBytes turns raw bytes into text, whether they are UTF-16LE with a
 * byte-order mark or plain UTF-8. parseDataLink takes the provider and the data source from that
 * text and resolves the database path against a folder. readDataLink and writeDataLink do the same
 * through a file on disk. The cases cover the Windows layout with an [oledb] section and a comment
 * line, quoted values that hold semicolons, and keys in any letter case with blanks around them. A
 * text naming no database raises AppError.
 */
#include "data/DataLink.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tkm;

namespace {

// Encodes the text as UTF-16 little-endian with a leading byte-order mark, which is the form the
// Windows case is stored in.
QByteArray utf16WithBom(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// One parse case: a label for failures, the raw file bytes, and the provider and data source
// expected from them.
struct ParseCase {
    const char* name;
    QByteArray bytes;
    QString provider;
    QString dataSource;
};

} // namespace

TEST(DataLink, ReadsWindowsAndPlainFiles) {
    // The data source uses a backslash and Cyrillic letters. Both must survive decoding from
    // UTF-16 and from UTF-8.
    const QString windowsText =
        QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                       "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=Базы\\sites.db;Persist "
                       "Security Info=False\r\n");
    const ParseCase cases[] = {
        {"utf16 with bom", utf16WithBom(windowsText), "Microsoft.Jet.OLEDB.4.0", "Базы\\sites.db"},
        {"plain utf8", windowsText.toUtf8(), "Microsoft.Jet.OLEDB.4.0", "Базы\\sites.db"},
        {"no section, quoted value with ;", QByteArray("Provider=SQLite;Data Source=\"a;b.db\""),
         "SQLite", "a;b.db"},
        {"keys in other case", QByteArray("[oledb]\nprovider=SQLite; DATA SOURCE = x.db ;"),
         "SQLite", "x.db"},
    };
    for (const auto& c : cases) {
        // "/w" is the folder that a relative data source is resolved against.
        const auto link = parseDataLink(decodeDataLinkBytes(c.bytes), QStringLiteral("/w"));
        EXPECT_EQ(link.provider, c.provider) << c.name;
        EXPECT_EQ(link.dataSource, c.dataSource) << c.name;
    }
    const auto windows = parseDataLink(decodeDataLinkBytes(utf16WithBom(windowsText)), "/w");
    // The backslash becomes a slash, and the relative source is joined to /w.
    EXPECT_EQ(windows.databasePath, QStringLiteral("/w/Базы/sites.db"));
    // An absolute data source is kept as it is, whatever the folder.
    EXPECT_EQ(parseDataLink("Data Source=/abs/s.db", "/w").databasePath, "/abs/s.db");
}

TEST(DataLink, RejectsFilesThatNameNoDatabase) {
    // Empty text, a comment alone, and a provider with no data source all raise AppError rather
    // than give an empty link.
    for (const char* text : {"", "[oledb]\r\n; only a comment\r\n", "[oledb]\nProvider=SQLite;"})
        EXPECT_THROW(parseDataLink(QString::fromUtf8(text), "/w"), AppError) << text;
    // A file that cannot be opened raises AppError as well.
    EXPECT_THROW(readDataLink(QStringLiteral("/nonexistent/ZemkoARM.udl")), AppError);
}

TEST(DataLink, WrittenFileReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ZemkoARM.udl");
    // A name holding a semicolon, blanks and double quotes must be quoted on write and unquoted on
    // read to come back whole.
    writeDataLink(path, QStringLiteral("my;base \"1\".sqlite"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xFF\xFE")); // UTF-16LE byte-order mark
    const auto link = readDataLink(path);
    EXPECT_EQ(link.provider, "SQLite");
    EXPECT_EQ(link.dataSource, QStringLiteral("my;base \"1\".sqlite"));
    // The database path is resolved against the folder holding the data-link file.
    EXPECT_EQ(link.databasePath, QDir(dir.path()).filePath(QStringLiteral("my;base \"1\".sqlite")));
}
