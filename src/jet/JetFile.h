#pragma once
// Read-only access to Jet database files (.mdb, .ptr): tables, their columns and rows.
// Used to import product bases and to convert whole site databases. The program itself reads
// Jet files only through a child process (JetReaderProcess.h); the library that understands
// the format runs in that child (MdbDatabase.h).

#include "core/Errors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tkm::jet {

// True when the bytes begin like a Jet database file (Jet 3 or Jet 4).
bool looksLikeJet(std::span<const uint8_t> header);
bool isJetFile(const std::string& path);

enum class ColumnKind {
    Boolean,
    Byte,
    Integer,     // 16-bit
    LongInteger, // 32-bit
    Money,
    Single,
    Double,
    DateTime,
    Binary,
    Text,
    LongBinary, // OLE object
    Memo,
    Guid,
    Numeric,
    Other
};

struct Column {
    std::string name;
    ColumnKind kind = ColumnKind::Other;
    int size = 0;            // declared size; characters for text columns
    bool autoNumber = false; // long integer filled by the database
    bool primaryKey = false; // part of the table's primary key index
};

// A cell: null, or the value in the form that keeps it exact.
// Money, numeric, date/time and GUID values come as text ("1234.5600", "2001-02-03 04:05:06").
using Value =
    std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<uint8_t>>;

class Table {
  public:
    virtual ~Table() = default;
    virtual const std::vector<Column>& columns() const = 0;
    // Fills `row` with the next row's values, one per column; false after the last row.
    virtual bool next(std::vector<Value>& row) = 0;
    // The number of rows the file records for the table.
    virtual int64_t declaredRows() const = 0;
};

// The file has no table of that name.
class MissingTable : public AppError {
  public:
    using AppError::AppError;
};

class Database {
  public:
    virtual ~Database() = default;
    // User tables in catalog order (system tables left out).
    virtual std::vector<std::string> tables() const = 0;
    // Throws MissingTable when there is no such table (user or system table).
    virtual std::unique_ptr<Table> table(const std::string& name) = 0;
};

} // namespace tkm::jet
