/*
 * Translates column types between three forms: Jet type text as statements write it, the
 * ColumnType kind and size, and the declared type stored in SQLite. parse splits a type text into
 * its first word and an optional size, kindOfWord looks the word up in JetWords, and
 * columnTypeFromJet applies the size rules. columnTypeFromDeclared reuses that path and falls back
 * on substring tests only when the first word is not a known Jet word. jetTypeText and
 * sqliteDeclaredType go the other way; the declared types they write begin with the Jet word, so
 * reading them back gives the same kind.
 */
#include "data/ColumnKind.h"

#include <QRegularExpression>

namespace tkm {

namespace {

// One entry of the lookup table: an upper-case type word and the kind it names.
struct JetWord {
    const char* word;
    ColumnKind kind;
};

// Jet type words and their synonyms. TEXT without a size is a memo in Jet, as are its long
// synonyms; CHAR and VARCHAR without a size are texts of 255.
constexpr JetWord JetWords[] = {
    {"COUNTER", ColumnKind::AutoNumber},
    {"AUTOINCREMENT", ColumnKind::AutoNumber},
    {"AUTOINC", ColumnKind::AutoNumber},
    {"INTEGER", ColumnKind::Integer},
    {"LONG", ColumnKind::Integer},
    {"INT", ColumnKind::Integer},
    {"INTEGER4", ColumnKind::Integer},
    {"LONGINT", ColumnKind::Integer},
    {"SMALLINT", ColumnKind::SmallInt},
    {"SHORT", ColumnKind::SmallInt},
    {"INTEGER2", ColumnKind::SmallInt},
    {"WORD", ColumnKind::SmallInt},
    {"BYTE", ColumnKind::Byte},
    {"TINYINT", ColumnKind::Byte},
    {"INTEGER1", ColumnKind::Byte},
    {"TEXT", ColumnKind::Text},
    {"VARCHAR", ColumnKind::Text},
    {"CHAR", ColumnKind::Text},
    {"CHARACTER", ColumnKind::Text},
    {"NVARCHAR", ColumnKind::Text},
    {"STRING", ColumnKind::Text},
    {"ALPHANUMERIC", ColumnKind::Text},
    {"WIDESTRING", ColumnKind::Text},
    {"MEMO", ColumnKind::Memo},
    {"LONGTEXT", ColumnKind::Memo},
    {"LONGCHAR", ColumnKind::Memo},
    {"NOTE", ColumnKind::Memo},
    {"NTEXT", ColumnKind::Memo},
    {"WIDEMEMO", ColumnKind::Memo},
    {"CLOB", ColumnKind::Memo},
    {"IMAGE", ColumnKind::LongBinary},
    {"LONGBINARY", ColumnKind::LongBinary},
    {"OLEOBJECT", ColumnKind::LongBinary},
    {"GENERAL", ColumnKind::LongBinary},
    {"BLOB", ColumnKind::LongBinary},
    {"GRAPHIC", ColumnKind::LongBinary},
    {"BIT", ColumnKind::Boolean},
    {"YESNO", ColumnKind::Boolean},
    {"LOGICAL", ColumnKind::Boolean},
    {"LOGICAL1", ColumnKind::Boolean},
    {"BOOLEAN", ColumnKind::Boolean},
    {"BOOL", ColumnKind::Boolean},
    {"DATETIME", ColumnKind::Date},
    {"DATE", ColumnKind::Date},
    {"TIME", ColumnKind::Date},
    {"TIMESTAMP", ColumnKind::Date},
    {"CURRENCY", ColumnKind::Money},
    {"MONEY", ColumnKind::Money},
    {"BCD", ColumnKind::Money},
    {"SINGLE", ColumnKind::Single},
    {"REAL", ColumnKind::Single},
    {"FLOAT4", ColumnKind::Single},
    {"IEEESINGLE", ColumnKind::Single},
    {"DOUBLE", ColumnKind::Double},
    {"FLOAT", ColumnKind::Double},
    {"FLOAT8", ColumnKind::Double},
    {"NUMBER", ColumnKind::Double},
    {"NUMERIC", ColumnKind::Double},
    {"IEEEDOUBLE", ColumnKind::Double},
    {"GUID", ColumnKind::Guid},
    {"UNIQUEIDENTIFIER", ColumnKind::Guid},
    {"BINARY", ColumnKind::Binary},
    {"VARBINARY", ColumnKind::Binary},
    {"BYTES", ColumnKind::Binary},
};

// The size given to CHAR, VARCHAR and the other text words, and to BINARY, when the type text has
// none; jetTypeText and sqliteDeclaredType also write it for a Text or Binary type of size 0.
constexpr int DefaultTextSize = 255;

// valid is false only when the text does not start with an identifier, e.g. an empty declared type
// or "(10)".
struct ParsedType {
    QString word; // upper case, without the size
    int size = 0; // 0 when no size was given
    bool valid = false;
};

// Example: " varchar ( 40 )" gives word "VARCHAR" and size 40; "INTEGER" gives size 0, since the
// size pattern finds nothing and toInt of an empty capture is 0. The size pattern searches the
// whole text, so in "BINARY BLOB(10)" the size after the second word is still found.
ParsedType parse(const QString& text) {
    // The first word names the kind; a size may follow it or the affinity word.
    static const QRegularExpression word(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*))"));
    static const QRegularExpression size(QStringLiteral(R"(\(\s*(\d+))"));
    const auto match = word.match(text);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toUpper(), size.match(text).captured(1).toInt(), true};
}

// Exact, case-sensitive comparison, so callers pass the upper-cased word; a word not in the table,
// such as "BIGINT", gives Unknown. Only the first word is looked up, so "INTEGER PRIMARY KEY"
// counts as INTEGER.
ColumnKind kindOfWord(const QString& word) {
    for (const auto& entry : JetWords)
        if (word == QLatin1String(entry.word))
            return entry.kind;
    return ColumnKind::Unknown;
}

} // namespace

// Memo is a blob kind here and a text kind in isTextKind, so a memo field is both.
bool isBlobKind(ColumnKind kind) {
    return kind == ColumnKind::LongBinary || kind == ColumnKind::Memo;
}

// Date and Guid count as text because their values are kept as text (ISO dates, braced GUIDs);
// Unknown counts as text too.
bool isTextKind(ColumnKind kind) {
    return kind == ColumnKind::Text || kind == ColumnKind::Memo || kind == ColumnKind::Guid ||
           kind == ColumnKind::Date || kind == ColumnKind::Unknown;
}

bool isIntegerKind(ColumnKind kind) {
    return kind == ColumnKind::AutoNumber || kind == ColumnKind::Integer ||
           kind == ColumnKind::SmallInt || kind == ColumnKind::Byte;
}

// Boolean and Money are numeric but not integer kinds; Date, Guid, the text kinds and the binary
// kinds are not numeric.
bool isNumericKind(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::AutoNumber:
    case ColumnKind::Integer:
    case ColumnKind::SmallInt:
    case ColumnKind::Byte:
    case ColumnKind::Boolean:
    case ColumnKind::Money:
    case ColumnKind::Single:
    case ColumnKind::Double:
        return true;
    default:
        return false;
    }
}

// Example: "TEXT(16)" gives Text 16, bare "TEXT" gives Memo, bare "VARCHAR" gives Text 255,
// "BINARY" gives Binary 255, and a size after any other word, as in "INTEGER(4)", is dropped. Text
// that does not start with a word gives the default ColumnType: Unknown, size 0.
ColumnType columnTypeFromJet(const QString& jetType) {
    const auto parsed = parse(jetType);
    if (!parsed.valid)
        return {};
    const auto kind = kindOfWord(parsed.word);
    switch (kind) {
    case ColumnKind::Text:
        if (parsed.size > 0)
            return {ColumnKind::Text, parsed.size};
        if (parsed.word == QLatin1String("TEXT"))
            return {ColumnKind::Memo, 0};
        return {ColumnKind::Text, DefaultTextSize};
    case ColumnKind::Binary:
        return {ColumnKind::Binary, parsed.size > 0 ? parsed.size : DefaultTextSize};
    default:
        return {kind, 0};
    }
}

// Each kind is written with one canonical word, so columnTypeFromJet on the result gives the same
// kind back; Unknown is written as bare "TEXT", which reads back as Memo.
QString jetTypeText(ColumnType type) {
    switch (type.kind) {
    case ColumnKind::AutoNumber:
        return QStringLiteral("COUNTER");
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnKind::Byte:
        return QStringLiteral("BYTE");
    case ColumnKind::Text:
        return QStringLiteral("TEXT(%1)").arg(type.size > 0 ? type.size : DefaultTextSize);
    case ColumnKind::Memo:
        return QStringLiteral("MEMO");
    case ColumnKind::LongBinary:
        return QStringLiteral("IMAGE");
    case ColumnKind::Boolean:
        return QStringLiteral("BIT");
    case ColumnKind::Date:
        return QStringLiteral("DATETIME");
    case ColumnKind::Money:
        return QStringLiteral("CURRENCY");
    case ColumnKind::Single:
        return QStringLiteral("SINGLE");
    case ColumnKind::Double:
        return QStringLiteral("DOUBLE");
    case ColumnKind::Guid:
        return QStringLiteral("GUID");
    case ColumnKind::Binary:
        return QStringLiteral("BINARY(%1)").arg(type.size > 0 ? type.size : DefaultTextSize);
    case ColumnKind::Unknown:
        break;
    }
    return QStringLiteral("TEXT");
}

QString sqliteDeclaredType(ColumnType type) {
    // SQLite picks the affinity by substrings (INT, then CHAR/CLOB/TEXT, then BLOB, then
    // REAL/FLOA/DOUB, else NUMERIC). The second word fixes the kinds whose Jet word alone
    // would land in the wrong class.
    switch (type.kind) {
    case ColumnKind::AutoNumber:
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    // "BYTE" alone holds none of SQLite's substrings and would get NUMERIC affinity; "BYTE
    // INTEGER" contains INT, while columnTypeFromDeclared still reads the first word BYTE.
    case ColumnKind::Byte:
        return QStringLiteral("BYTE INTEGER");
    case ColumnKind::Memo:
        return QStringLiteral("MEMO TEXT");
    case ColumnKind::LongBinary:
        return QStringLiteral("IMAGE BLOB");
    // Likewise "BIT INTEGER" takes integer affinity, and "CURRENCY REAL" and "SINGLE REAL" take
    // REAL.
    case ColumnKind::Boolean:
        return QStringLiteral("BIT INTEGER");
    // DATETIME alone would fall to NUMERIC; the TEXT word gives text affinity for the stored ISO
    // text.
    case ColumnKind::Date:
        return QStringLiteral("DATETIME TEXT");
    case ColumnKind::Money:
        return QStringLiteral("CURRENCY REAL");
    case ColumnKind::Single:
        return QStringLiteral("SINGLE REAL");
    case ColumnKind::Guid:
        return QStringLiteral("GUID TEXT");
    // The size goes after the affinity word where parse still finds it: "BINARY BLOB(16)" reads
    // back as Binary 16.
    case ColumnKind::Binary:
        return QStringLiteral("BINARY BLOB(%1)").arg(type.size > 0 ? type.size : DefaultTextSize);
    case ColumnKind::Unknown:
        return QStringLiteral("TEXT");
    // SmallInt, Text and Double keep their Jet text, which already holds a matching substring:
    // SMALLINT contains INT, TEXT(n) contains TEXT, DOUBLE contains DOUB.
    default:
        return jetTypeText(type);
    }
}

// Only INTEGER written as the first word and marked as the only key becomes AutoNumber; "INT" as
// key, or a non-key INTEGER, stays Integer.
ColumnType columnTypeFromDeclared(const QString& declared, bool primaryKey) {
    const auto parsed = parse(declared);
    if (!parsed.valid)
        return {};
    auto type = columnTypeFromJet(declared);
    if (type.kind == ColumnKind::Integer && primaryKey && parsed.word == QLatin1String("INTEGER"))
        return {ColumnKind::AutoNumber, 0};
    if (type.kind != ColumnKind::Unknown) {
        // A bare TEXT in a database made elsewhere is SQLite's unlimited text: a memo.
        return type;
    }
    // Declared types of databases made elsewhere: fall back on SQLite's affinity rules.
    const auto upper = declared.toUpper();
    // The fallbacks keep SQLite's order of tests: "BIGINT" gives Integer, "NATIVE CHARACTER(70)"
    // gives Memo (its first word is unknown, so no size is kept), "MEDIUMBLOB" gives LongBinary.
    if (upper.contains(QLatin1String("INT")))
        return {ColumnKind::Integer, 0};
    if (upper.contains(QLatin1String("CHAR")) || upper.contains(QLatin1String("TEXT")))
        return {ColumnKind::Memo, 0};
    if (upper.contains(QLatin1String("BLOB")))
        return {ColumnKind::LongBinary, 0};
    if (upper.contains(QLatin1String("REAL")) || upper.contains(QLatin1String("FLOA")) ||
        upper.contains(QLatin1String("DOUB")))
        return {ColumnKind::Double, 0};
    // A type matching none of the tests, such as "DECIMAL(10,5)", stays Unknown and is handled as
    // text.
    return {};
}

} // namespace tkm
