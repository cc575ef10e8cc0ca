/*
 * Encodes and decodes the helper's record stream. Each append function opens a RecordFrame with a
 * zero length, writes the payload with putInt and putText, and patches the real length in close().
 * RecordReader buffers incoming bytes, checks the 5-byte header, and hands each whole payload to
 * decode, which reads it through a Cursor that throws on any overrun or leftover byte. The
 * encoders and the decoder share the little-endian integer layout and the ValueTag numbers, so a
 * change on one side has to be made on the other too.
 */
#include "jet/JetRecordStream.h"

#include "core/Errors.h"

#include <bit>
#include <cstring>

namespace tkm::jet {

namespace {

constexpr std::size_t HeaderSize = 5; // type and payload length

// Tag byte written before each row value. The enumerator order fixes the values at 0 to 5, and
// appendRow and readValue both depend on them.
enum ValueTag : uint8_t { Null, Boolean, Integer, Real, Text, Bytes };

// Writes the lowest `bytes` bytes of value, low byte first; for example, 0x0102 with bytes 4 gives
// 02 01 00 00.
void putInt(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A text or byte string is its length in 4 bytes followed by the raw bytes; Cursor::text reads the
// same form back.
void putText(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    putInt(out, bytes.size(), 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
    putText(out, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Opens a record; close() writes its payload length.
class RecordFrame {
  public:
    // Remembers where the record starts, then writes the type byte and a 4-byte zero placeholder
    // for the length.
    RecordFrame(std::vector<uint8_t>& out, RecordType type) : out_(out), start_(out.size()) {
        out_.push_back(static_cast<uint8_t>(type));
        putInt(out_, 0, 4);
    }
    void close() {
        // The payload is everything appended since the header. For example, a record started at
        // offset 100 with out now 120 bytes long has a payload of 15. close() has to run after the
        // whole payload is written.
        const uint64_t length = out_.size() - start_ - HeaderSize;
        for (int i = 0; i < 4; ++i)
            out_[start_ + 1 + static_cast<std::size_t>(i)] =
                static_cast<uint8_t>(length >> (8 * i));
    }

  private:
    std::vector<uint8_t>& out_;
    std::size_t start_;
};

[[noreturn]] void broken(const char* what) {
    throw AppError(std::string("Нарушен поток записей чтения Jet: ") + what);
}

// Reads a payload front to back; every read past its end is a broken stream.
class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Assembles the bytes little-endian; take throws first if fewer than `bytes` remain.
    uint64_t integer(int bytes) {
        const auto part = take(static_cast<std::size_t>(bytes));
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t(part[static_cast<std::size_t>(i)]) << (8 * i);
        return value;
    }
    // Reinterprets the 8 bytes as two's complement, undoing the encoders' cast to uint64_t; for
    // example, bytes of all 0xFF read back as -1.
    int64_t signedInteger() { return static_cast<int64_t>(integer(8)); }
    std::span<const uint8_t> text() { return take(static_cast<std::size_t>(integer(4))); }
    std::string string() {
        const auto bytes = text();
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Runs after decoding, so a payload longer than its fields need also counts as a broken
    // stream.
    void finish() const {
        if (!bytes_.empty())
            broken("лишние байты в записи");
    }

  private:
    std::span<const uint8_t> take(std::size_t count) {
        if (count > bytes_.size())
            broken("запись обрывается");
        const auto part = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return part;
    }
    std::span<const uint8_t> bytes_;
};

// Reads the tag byte and then the value form that tag names; an unknown tag throws.
Value readValue(Cursor& in) {
    switch (in.integer(1)) {
    case Null:
        return std::monostate{};
    case Boolean:
        return in.integer(1) != 0;
    case Integer:
        return in.signedInteger();
    case Real:
        return std::bit_cast<double>(in.integer(8));
    case Text:
        return in.string();
    case Bytes: {
        const auto bytes = in.text();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    default:
        broken("неизвестный вид значения");
    }
}

// Fills only the members of Record that this type uses, reading fields in the same order as the
// matching append function.
Record decode(RecordType type, std::span<const uint8_t> payload) {
    Cursor in(payload);
    Record record;
    record.type = type;
    switch (type) {
    case RecordType::Tables:
        for (uint64_t n = in.integer(4); n > 0; --n)
            record.tables.push_back(in.string());
        break;
    case RecordType::Columns:
        for (uint64_t n = in.integer(4); n > 0; --n) {
            Column column;
            column.name = in.string();
            const auto kind = in.integer(1);
            // Any kind numbered above ColumnKind::Other is refused rather than cast to an
            // enumerator that does not exist.
            if (kind > static_cast<uint64_t>(ColumnKind::Other))
                broken("неизвестный вид колонки");
            column.kind = static_cast<ColumnKind>(kind);
            // The size goes through int32_t, so a negative size comes back negative, matching the
            // encoder's cast to uint32_t.
            column.size = static_cast<int>(static_cast<int32_t>(in.integer(4)));
            column.autoNumber = in.integer(1) != 0;
            column.primaryKey = in.integer(1) != 0;
            record.columns.push_back(std::move(column));
        }
        record.count = in.signedInteger();
        break;
    case RecordType::Row: {
        const uint64_t count = in.integer(4);
        // Every value takes at least its tag byte, so a count above the payload size cannot be
        // right; the check also bounds the reserve that follows.
        if (count > payload.size())
            broken("слишком много значений");
        record.values.reserve(static_cast<std::size_t>(count));
        for (uint64_t i = 0; i < count; ++i)
            record.values.push_back(readValue(in));
        break;
    }
    case RecordType::End:
        record.count = in.signedInteger();
        break;
    case RecordType::Missing:
    case RecordType::Failure:
        record.message = in.string();
        break;
    }
    in.finish();
    return record;
}

// Checked on the header byte before the length is trusted, so an unexpected first byte fails at
// once instead of waiting for a payload to arrive.
bool knownType(uint8_t type) {
    switch (static_cast<RecordType>(type)) {
    case RecordType::Tables:
    case RecordType::Columns:
    case RecordType::Row:
    case RecordType::End:
    case RecordType::Missing:
    case RecordType::Failure:
        return true;
    }
    return false;
}

} // namespace

void appendTables(std::vector<uint8_t>& out, const std::vector<std::string>& tables) {
    RecordFrame frame(out, RecordType::Tables);
    putInt(out, tables.size(), 4);
    for (const auto& name : tables)
        putText(out, name);
    frame.close();
}

void appendColumns(std::vector<uint8_t>& out, const std::vector<Column>& columns,
                   int64_t declaredRows) {
    RecordFrame frame(out, RecordType::Columns);
    putInt(out, columns.size(), 4);
    for (const auto& column : columns) {
        putText(out, column.name);
        putInt(out, static_cast<uint64_t>(column.kind), 1);
        putInt(out, static_cast<uint32_t>(column.size), 4);
        putInt(out, column.autoNumber ? 1 : 0, 1);
        putInt(out, column.primaryKey ? 1 : 0, 1);
    }
    // The declared row count is written as 8 bytes, and decode reads it back through
    // signedInteger.
    putInt(out, static_cast<uint64_t>(declaredRows), 8);
    frame.close();
}

// For each value, Put writes that alternative's tag and then its bytes; texts and byte vectors
// share the length-prefixed form.
void appendRow(std::vector<uint8_t>& out, const std::vector<Value>& values) {
    RecordFrame frame(out, RecordType::Row);
    putInt(out, values.size(), 4);
    for (const auto& value : values) {
        struct Put {
            std::vector<uint8_t>& out;
            void operator()(std::monostate) const { out.push_back(Null); }
            void operator()(bool v) const {
                out.push_back(Boolean);
                out.push_back(v ? 1 : 0);
            }
            void operator()(int64_t v) const {
                out.push_back(Integer);
                putInt(out, static_cast<uint64_t>(v), 8);
            }
            void operator()(double v) const {
                out.push_back(Real);
                putInt(out, std::bit_cast<uint64_t>(v), 8);
            }
            void operator()(const std::string& v) const {
                out.push_back(Text);
                putText(out, v);
            }
            void operator()(const std::vector<uint8_t>& v) const {
                out.push_back(Bytes);
                putText(out, v);
            }
        };
        std::visit(Put{out}, value);
    }
    frame.close();
}

void appendEnd(std::vector<uint8_t>& out, int64_t rows) {
    RecordFrame frame(out, RecordType::End);
    putInt(out, static_cast<uint64_t>(rows), 8);
    frame.close();
}

void appendMessage(std::vector<uint8_t>& out, RecordType type, const std::string& message) {
    RecordFrame frame(out, type);
    putText(out, message);
    frame.close();
}

// Consumed bytes are dropped only here. When all of them are consumed the buffer is cleared;
// otherwise the front is erased once more than 64 KiB has been consumed, which keeps buffer_ from
// growing without bound over a long table.
void RecordReader::feed(std::span<const uint8_t> bytes) {
    // Drop what was consumed before the buffer grows again.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > (1u << 16)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Returns nothing until the header and the whole payload are present. start_ moves only when a
// record is taken, so a partial record is examined again after the next feed.
std::optional<Record> RecordReader::next() {
    const std::span<const uint8_t> available(buffer_.data() + start_, buffer_.size() - start_);
    if (available.size() < HeaderSize)
        return std::nullopt;
    if (!knownType(available[0]))
        broken("неизвестный вид записи");
    uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length |= uint64_t(available[1 + i]) << (8 * i);
    // The length is checked before any wait for the payload, so a damaged length fails at once
    // rather than buffering toward it.
    if (length > MaxRecordPayload)
        broken("запись слишком длинна");
    if (available.size() - HeaderSize < length)
        return std::nullopt;
    const auto type = static_cast<RecordType>(available[0]);
    const auto payload = available.subspan(HeaderSize, static_cast<std::size_t>(length));
    // start_ moves before decode runs, so a record that fails to decode is never examined again.
    start_ += HeaderSize + static_cast<std::size_t>(length);
    return decode(type, payload);
}

} // namespace tkm::jet
