#pragma once
// Jet files read in a child process. libmdb, which reads the format, trusts the file: a damaged
// one can make it loop forever, crash, or take memory until the machine runs out. The program
// therefore never calls it itself: the helper armjet reads the file and sends its tables and
// rows back as a record stream (JetRecordStream.h), under limits on its memory and time. A
// helper that crashes, is stopped at a limit, goes silent or breaks the stream becomes the
// error "Файл … повреждён или не читается"; so does a table whose rows read differ from the
// number of rows the file declares for it.

#include "jet/JetFile.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tkm::jet {

struct ReaderLimits {
    // Address space of the helper: far above what reading any table needs (every column has a
    // one-megabyte buffer), far below what the machine has.
    std::size_t memoryBytes = std::size_t(1) << 30;
    // Processor time of one helper, that is of one table.
    std::chrono::seconds processorTime{600};
    // The longest wait for the helper's next record.
    std::chrono::milliseconds silence{60000};
};

// Called while the program waits for the helper (every tenth of a second or so), so that a
// window can keep itself painted.
using WaitCallback = std::function<void()>;

// The helper's path: $TKM_JET_READER when set, else "armjet" beside the running program.
std::string jetReaderExecutable();

// Opens a Jet file through the helper: lists its tables at once (throwing AppError when the
// file cannot be opened), then starts one helper per table read.
std::unique_ptr<Database> openFencedDatabase(const std::string& path,
                                             const ReaderLimits& limits = {},
                                             WaitCallback wait = {});

} // namespace tkm::jet
