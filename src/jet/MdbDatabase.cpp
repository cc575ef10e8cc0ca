/*
 * Reads a Jet file directly with libmdb, behind the same Database and Table interfaces.
 * openDatabase checks that the file can be opened and passes isJetFile, then MdbDatabase reads the
 * catalog and checks the row count of the system catalog table. Each table() call reads one table
 * definition into an MdbTable, which binds every column to a text buffer and converts the bound
 * text into typed Values row by row. The MdbHandle is shared by the database and its tables, so it
 * is closed only after the last of them is gone.
 */
#include "jet/MdbDatabase.h"

#include "core/Errors.h"

// glib first: mdbtools.h wraps its own glib include in extern "C".
#include <glib.h>
#include <mdbtools.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tkm::jet {

namespace {

// Large enough for any memo the workstation meets (images are 16384 digits); libmdb cuts
// text silently at the bind size.
constexpr std::size_t BindSize = 1 << 20;
// Applied to the row start that mdb_find_row reports before the row is cracked.
constexpr int RowOffsetMask = 0x1FFF;
constexpr unsigned char PrimaryKeyIndex = 1; // index type of a table's primary key

// Maps libmdb column types to ColumnKind; any type not listed becomes Other, which value() returns
// as text.
ColumnKind kindOf(int mdbType) {
    switch (mdbType) {
    case MDB_BOOL:
        return ColumnKind::Boolean;
    case MDB_BYTE:
        return ColumnKind::Byte;
    case MDB_INT:
        return ColumnKind::Integer;
    case MDB_LONGINT:
        return ColumnKind::LongInteger;
    case MDB_MONEY:
        return ColumnKind::Money;
    case MDB_FLOAT:
        return ColumnKind::Single;
    case MDB_DOUBLE:
        return ColumnKind::Double;
    case MDB_DATETIME:
        return ColumnKind::DateTime;
    case MDB_BINARY:
        return ColumnKind::Binary;
    case MDB_TEXT:
        return ColumnKind::Text;
    case MDB_OLE:
        return ColumnKind::LongBinary;
    case MDB_MEMO:
        return ColumnKind::Memo;
    case MDB_REPID:
        return ColumnKind::Guid;
    case MDB_NUMERIC:
        return ColumnKind::Numeric;
    default:
        return ColumnKind::Other;
    }
}

// Deleter for the shared handle, so mdb_close runs when the last database or table holding the
// handle goes away.
struct HandleCloser {
    void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
using Handle = std::shared_ptr<MdbHandle>;

class MdbTable : public Table {
  public:
    // Reads the column definitions, then binds each column, numbered from 1, to its own buffer of
    // BindSize plus one byte and to its length slot. buffers_ and lengths_ are sized before
    // binding and never resized afterwards, so the pointers handed to libmdb stay valid for the
    // table's life.
    MdbTable(Handle handle, MdbTableDef* def) : handle_(std::move(handle)), def_(def) {
        mdb_read_columns(def_);
        mdb_rewind_table(def_);
        const unsigned count = def_->num_cols;
        buffers_.resize(count);
        lengths_.resize(count);
        fields_.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def_->columns, i));
            Column column;
            column.name = col->name;
            column.kind = kindOf(col->col_type);
            column.size = col->col_size;
            if (column.kind == ColumnKind::Text && IS_JET4(handle_.get()))
                column.size /= 2; // Jet 4 keeps text as two bytes a character
            column.autoNumber = col->is_long_auto != 0;
            columns_.push_back(column);
            buffers_[i].assign(BindSize + 1, '\0');
            mdb_bind_column(def_, static_cast<int>(i + 1), buffers_[i].data(), &lengths_[i]);
        }
        markPrimaryKey();
        mdb_rewind_table(def_); // reading the index pages moved the page buffer
    }
    // The table definition belongs to this object; the handle it was read from outlives it through
    // handle_.
    ~MdbTable() override { mdb_free_tabledef(def_); }

    const std::vector<Column>& columns() const override { return columns_; }
    int64_t declaredRows() const override { return def_->num_rows; }

    // A set null flag is skipped only for non-Boolean columns, so booleans always take their bound
    // value; the other null columns stay monostate.
    bool next(std::vector<Value>& row) override {
        if (!mdb_fetch_row(def_))
            return false;
        const std::vector<bool> nulls = nullFlags();
        row.assign(columns_.size(), std::monostate{});
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (columns_[i].kind != ColumnKind::Boolean && nulls[i])
                continue;
            row[i] = value(i);
        }
        return true;
    }

  private:
    // Marks as key every column named by an index of the primary-key type. Column numbers outside
    // the table are ignored, and so are keys beyond MDB_MAX_IDX_COLS.
    void markPrimaryKey() {
        mdb_read_indices(def_);
        if (!def_->indices)
            return;
        for (unsigned i = 0; i < def_->indices->len; ++i) {
            const auto* index = static_cast<MdbIndex*>(g_ptr_array_index(def_->indices, i));
            if (index->index_type != PrimaryKeyIndex)
                continue;
            for (unsigned k = 0; k < index->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
                const int column = index->key_col_num[k] - 1; // 1-based in the index
                if (column >= 0 && static_cast<std::size_t>(column) < columns_.size())
                    columns_[static_cast<std::size_t>(column)].primaryKey = true;
            }
        }
    }

    // The bind interface shows NULL and an empty text alike, so read the row's null flags
    // from the row itself, as the fetch just left it on the current page.
    std::vector<bool> nullFlags() {
        std::vector<bool> nulls(columns_.size(), false);
        int start = 0;
        size_t size = 0;
        // cur_row has already moved past the fetched row, hence the minus one. When the row cannot
        // be found, a zero bound length is taken as null, which also marks empty texts null.
        if (mdb_find_row(handle_.get(), static_cast<int>(def_->cur_row) - 1, &start, &size) != 0) {
            for (std::size_t i = 0; i < columns_.size(); ++i)
                nulls[i] = lengths_[i] == 0;
            return nulls;
        }
        // The cracked field count is capped at the size of fields_, and out-of-range column
        // numbers are skipped, so nulls is never written out of bounds.
        const int cracked = mdb_crack_row(def_, start & RowOffsetMask, size, fields_.data());
        for (int f = 0; f < cracked && f < static_cast<int>(fields_.size()); ++f) {
            const int column = fields_[static_cast<std::size_t>(f)].colnum;
            if (column >= 0 && static_cast<std::size_t>(column) < nulls.size())
                nulls[static_cast<std::size_t>(column)] =
                    fields_[static_cast<std::size_t>(f)].is_null != 0;
        }
        return nulls;
    }

    // Converts the bound text by column kind. Booleans are false for "0" or an empty text, integer
    // kinds are parsed in base 10, and floating kinds through strtod. Money, DateTime, Text, Memo
    // and the remaining kinds stay as text, with dates in the format set on the handle.
    Value value(std::size_t i) {
        const char* text = buffers_[i].data();
        switch (columns_[i].kind) {
        case ColumnKind::Boolean:
            return std::strcmp(text, "0") != 0 && text[0] != '\0';
        case ColumnKind::Byte:
        case ColumnKind::Integer:
        case ColumnKind::LongInteger:
            return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
        case ColumnKind::Single:
        case ColumnKind::Double:
            return std::strtod(text, nullptr);
        case ColumnKind::LongBinary:
            return oleBytes(i);
        case ColumnKind::Binary:
            // A negative bound length gives an empty byte vector.
            return std::vector<uint8_t>(text, text + std::max(lengths_[i], 0));
        default:
            return std::string(text, std::strlen(text));
        }
    }

    // Reads the whole OLE value through libmdb rather than from the bound buffer. The copy it
    // returns is released with std::free once its bytes are copied.
    std::vector<uint8_t> oleBytes(std::size_t i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def_->columns, i));
        size_t size = 0;
        void* data = mdb_ole_read_full(handle_.get(), col, &size);
        // A value that is there but cannot be read is an error, never an empty value.
        if (!data && lengths_[i] > 0)
            throw AppError("Не удаётся прочитать значение колонки " + columns_[i].name);
        std::vector<uint8_t> bytes;
        if (data) {
            bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            std::free(data);
        }
        return bytes;
    }

    Handle handle_;
    MdbTableDef* def_;
    std::vector<Column> columns_;
    std::vector<std::vector<char>> buffers_;
    std::vector<int> lengths_;
    std::vector<MdbField> fields_;
};

class MdbDatabase : public Database {
  public:
    // These settings shape the text that value() parses: a fixed date format, booleans as numbers,
    // and a bind size equal to BindSize so texts are not cut short.
    MdbDatabase(Handle handle, const std::string& path) : handle_(std::move(handle)) {
        mdb_set_date_fmt(handle_.get(), "%Y-%m-%d %H:%M:%S");
        mdb_set_bind_size(handle_.get(), BindSize);
        mdb_set_boolean_fmt_numbers(handle_.get());
        if (!mdb_read_catalog(handle_.get(), MDB_TABLE))
            throw AppError("Не удаётся прочитать список таблиц базы Jet");
        // The library lists what it could read of the catalog; a damaged one lists too few.
        if (!catalogComplete())
            throw AppError("Файл \"" + path +
                           "\" повреждён или не читается (список таблиц не читается)");
    }

    // Only the catalog's user tables are listed, in catalog order.
    std::vector<std::string> tables() const override {
        std::vector<std::string> names;
        for (unsigned i = 0; i < handle_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(handle_->catalog, i));
            if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
                names.emplace_back(entry->object_name);
        }
        return names;
    }

    // A table that the catalog lists but whose definition cannot be read is an error in the file;
    // a name not listed at all becomes MissingTable.
    std::unique_ptr<Table> table(const std::string& name) override {
        std::vector<char> cname(name.begin(), name.end());
        cname.push_back('\0');
        MdbTableDef* def = mdb_read_table_by_name(handle_.get(), cname.data(), MDB_TABLE);
        if (!def && catalogued(name))
            throw AppError("описание таблицы не читается");
        if (!def)
            throw MissingTable("В базе нет таблицы " + name);
        return std::make_unique<MdbTable>(handle_, def);
    }

  private:
    // The catalog is the engine's table MSysObjects, whose definition is always on page 2:
    // all of its rows must be there.
    bool catalogComplete() const {
        MdbCatalogEntry entry{};
        entry.mdb = handle_.get();
        std::strncpy(entry.object_name, "MSysObjects", MDB_MAX_OBJ_NAME);
        entry.object_type = MDB_TABLE;
        entry.table_pg = 2;
        MdbTableDef* def = mdb_read_table(&entry);
        if (!def)
            return false;
        mdb_read_columns(def);
        mdb_rewind_table(def);
        unsigned rows = 0;
        while (mdb_fetch_row(def))
            ++rows;
        // A damaged catalog yields fewer rows than its definition declares, and the table
        // definition is freed before the answer is returned.
        const bool complete = rows == def->num_rows;
        mdb_free_tabledef(def);
        return complete;
    }

    // True when the catalog lists a table of this name, the engine's own tables included.
    bool catalogued(const std::string& name) const {
        // Matches the name exactly against every table entry, system tables included.
        for (unsigned i = 0; i < handle_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(handle_->catalog, i));
            if (entry->object_type == MDB_TABLE && name == entry->object_name)
                return true;
        }
        return false;
    }

    Handle handle_;
};

} // namespace

// Reports an unreadable file as either missing or forbidden before libmdb sees it, and refuses any
// file that isJetFile rejects.
std::unique_ptr<Database> openDatabase(const std::string& path) {
    if (!std::ifstream(path))
        throw AppError(std::filesystem::exists(path) ? "Нет доступа к файлу " + path
                                                     : "Файл " + path + " не найден");
    if (!isJetFile(path))
        throw AppError("Файл " + path + " не является базой Jet");
    MdbHandle* raw = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!raw)
        throw AppError("Не удаётся открыть базу Jet " + path);
    // The raw handle is wrapped with HandleCloser at once, so a constructor that throws still
    // closes it.
    return std::make_unique<MdbDatabase>(Handle(raw, HandleCloser{}), path);
}

} // namespace tkm::jet
