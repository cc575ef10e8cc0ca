#pragma once
// Column kinds of the site database in one place. A column is described by its Jet kind (what
// users and statements name: COUNTER, TEXT(n), MEMO, IMAGE, BIT, ...) and stored in SQLite
// under a declared type that keeps that kind readable and gives SQLite the right affinity, so
// text such as "0123" in a memo or text column comes back unchanged.

#include <QString>

namespace tkm {

enum class ColumnKind {
    AutoNumber, // COUNTER: integer key the database assigns
    Integer,    // LONG / INTEGER
    SmallInt,   // SHORT / SMALLINT
    Byte,       // BYTE
    Text,       // TEXT(n): text of at most `size` characters
    Memo,       // MEMO: long text
    LongBinary, // IMAGE / LONGBINARY: the configuration images live here
    Boolean,    // BIT
    Date,       // DATETIME (stored as ISO text)
    Money,      // CURRENCY
    Single,     // SINGLE / REAL
    Double,     // DOUBLE / FLOAT
    Guid,       // GUID
    Binary,     // BINARY(n): short binary
    Unknown,    // a declared type this system does not know; treated as text
};

struct ColumnType {
    ColumnKind kind = ColumnKind::Unknown;
    int size = 0; // characters for Text, bytes for Binary; 0 otherwise

    bool operator==(const ColumnType&) const = default;
};

// A blob field: its contents are never loaded by the grid; the configuration dispatcher reads
// and writes it by the record's key. Memo counts as a blob field, as the dispatcher expects.
bool isBlobKind(ColumnKind kind);
bool isTextKind(ColumnKind kind);    // Text, Memo, Guid, Date, Unknown
bool isNumericKind(ColumnKind kind); // the integer, boolean, money and floating kinds
bool isIntegerKind(ColumnKind kind); // autonumber, long, short and byte

// Parses a Jet type text as statements write it ("COUNTER", "TEXT(16)", "Integer", "IMAGE",
// "Memo", "Currency", ...). Case-insensitive; unknown words give ColumnKind::Unknown.
ColumnType columnTypeFromJet(const QString& jetType);

// The Jet type text of a kind, e.g. "TEXT(16)", "IMAGE", "COUNTER".
QString jetTypeText(ColumnType type);

// The SQLite declared type for a column of this type: the Jet word first, followed by an
// affinity word where the Jet word alone would give SQLite the wrong one ("MEMO TEXT",
// "IMAGE BLOB"). AutoNumber declares "INTEGER"; the caller adds PRIMARY KEY AUTOINCREMENT.
QString sqliteDeclaredType(ColumnType type);

// Reads a declared type back (as PRAGMA table_info reports it). `primaryKey` marks the
// column as the table's only key, which makes an INTEGER column the autonumber.
ColumnType columnTypeFromDeclared(const QString& declared, bool primaryKey);

} // namespace tkm
