#pragma once
// Whole-or-nothing file writes. A file is written to a temporary file beside it and renamed
// over it, so a writer that is killed or fails leaves the old file (or none), never a short
// one. The temporary is named "NAME.PID.part"; one left by a killed writer is removed by the
// next write of the same file.

#include "core/Errors.h"

#include <cstdint>
#include <span>
#include <string>

namespace tkm {

// A file that could not be written: "Не удаётся записать файл PATH: reason".
class FileWriteError : public AppError {
  public:
    FileWriteError(const std::string& path, std::string reason)
        : AppError("Не удаётся записать файл " + path + ": " + reason), reason_(std::move(reason)) {
    }
    // The system's words for the failure ("Permission denied").
    const std::string& reason() const noexcept { return reason_; }

  private:
    std::string reason_;
};

// Writes `bytes` to `path` whole or not at all. Throws FileWriteError when it cannot; the file
// is then as it was.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// The temporary a writer in this process uses for `path`: "PATH.PID.part". A folder built
// aside and moved into place whole may use it too.
std::string temporaryPathFor(const std::string& path);

// Removes the temporaries of `path` (files or folders) whose writer is no longer running.
void removeStaleTemporaries(const std::string& path);

// True while a process with this id runs (a temporary's writer).
bool processRunning(long pid);

} // namespace tkm
