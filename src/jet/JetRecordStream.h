#pragma once
// The record stream the Jet reader helper (armjet) writes to its parent on standard output.
//
// Every record is a type byte, the payload length (4 bytes, low byte first) and the payload.
// Integers are little-endian; a text is its length (4 bytes) and its UTF-8 bytes.
//
//   'T' tables:  count, then the user tables' names in catalog order
//   'C' columns: count, then per column: name, kind (1 byte), size (4), autonumber (1),
//                primary key (1); then the number of rows the file declares (8)
//   'R' row:     per column a value: 0 null, 1 boolean (1 byte), 2 integer (8), 3 double
//                (8, its IEEE bits), 4 text, 5 bytes (length and bytes)
//   'E' end:     the number of rows sent (8)
//   'M' missing: the file has no such table; a text for the user
//   'X' failure: the helper could not go on; a text for the user
//
// A table is 'C', its 'R' records and 'E'; a listing is one 'T'. Either may be replaced by
// 'M' or 'X' at any point, after which the helper ends.

#include "jet/JetFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tkm::jet {

enum class RecordType : uint8_t {
    Tables = 'T',
    Columns = 'C',
    Row = 'R',
    End = 'E',
    Missing = 'M',
    Failure = 'X',
};

// One record as read back; the members its type uses are filled.
struct Record {
    RecordType type = RecordType::Failure;
    std::vector<std::string> tables;
    std::vector<Column> columns;
    std::vector<Value> values;
    int64_t count = 0; // declared rows ('C') or rows sent ('E')
    std::string message;
};

// A payload longer than this is taken as a damaged stream: no record of a table comes near.
constexpr std::size_t MaxRecordPayload = std::size_t(512) << 20;

// Encoders: each appends one whole record to `out`.
void appendTables(std::vector<uint8_t>& out, const std::vector<std::string>& tables);
void appendColumns(std::vector<uint8_t>& out, const std::vector<Column>& columns,
                   int64_t declaredRows);
void appendRow(std::vector<uint8_t>& out, const std::vector<Value>& values);
void appendEnd(std::vector<uint8_t>& out, int64_t rows);
void appendMessage(std::vector<uint8_t>& out, RecordType type, const std::string& message);

// Cuts records out of the bytes as they arrive.
class RecordReader {
  public:
    void feed(std::span<const uint8_t> bytes);
    // The next whole record, or nothing until more bytes arrive. Throws AppError for a stream
    // that breaks the format.
    std::optional<Record> next();
    // Bytes received that do not yet make a whole record.
    std::size_t pending() const { return buffer_.size() - start_; }

  private:
    std::vector<uint8_t> buffer_;
    std::size_t start_ = 0;
};

} // namespace tkm::jet
