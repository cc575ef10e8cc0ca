// armjet: reads a Jet file for the workstation, which never runs the Jet library in its own
// process. Writes the file's table list or one table as a record stream to standard output:
//   armjet --tables FILE
//   armjet --table NAME FILE
// The exit status is 0 when the stream is complete.

#include "jet/JetRecordStream.h"
#include "jet/MdbDatabase.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <unistd.h>

using namespace tkm;
using namespace tkm::jet;

namespace {

constexpr std::size_t FlushAt = 1 << 16;

// Sends what is buffered; a parent that stopped listening ends the helper.
void flush(std::vector<uint8_t>& out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            std::_Exit(1);
        done += static_cast<std::size_t>(written);
    }
    out.clear();
}

// Faults on purpose, so that tests can see the parent survive a helper that crashes, loops or
// takes memory without end: TKM_JET_READER_FAULT=crash|loop|grow, after the first row.
void injectFault() {
    const char* fault = std::getenv("TKM_JET_READER_FAULT");
    if (!fault)
        return;
    if (std::strcmp(fault, "crash") == 0)
        std::abort();
    if (std::strcmp(fault, "loop") == 0) {
        volatile unsigned spin = 0;
        for (;;)
            spin = spin + 1u;
    }
    if (std::strcmp(fault, "grow") == 0)
        for (;;) {
            auto* block = new char[1 << 20];
            std::memset(block, 1, 1 << 20);
        }
}

int listTables(const std::string& path, std::vector<uint8_t>& out) {
    const auto db = openDatabase(path);
    appendTables(out, db->tables());
    flush(out);
    return 0;
}

int readTable(const std::string& name, const std::string& path, std::vector<uint8_t>& out) {
    const auto db = openDatabase(path);
    std::unique_ptr<Table> table;
    try {
        table = db->table(name);
    } catch (const MissingTable& missing) {
        appendMessage(out, RecordType::Missing, missing.what());
        flush(out);
        return 1;
    }
    appendColumns(out, table->columns(), table->declaredRows());
    int64_t rows = 0;
    std::vector<Value> row;
    while (table->next(row)) {
        appendRow(out, row);
        if (++rows == 1) {
            flush(out);
            injectFault();
        }
        if (out.size() >= FlushAt)
            flush(out);
    }
    appendEnd(out, rows);
    flush(out);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<uint8_t> out;
    try {
        if (args.size() == 2 && args[0] == "--tables")
            return listTables(args[1], out);
        if (args.size() == 3 && args[0] == "--table")
            return readTable(args[1], args[2], out);
        std::cerr << "usage: armjet --tables FILE | --table NAME FILE\n";
        return 2;
    } catch (const std::bad_alloc&) {
        out.clear();
        appendMessage(out, RecordType::Failure, "недостаточно памяти");
    } catch (const std::exception& error) {
        out.clear();
        appendMessage(out, RecordType::Failure, error.what());
    }
    flush(out);
    return 1;
}
