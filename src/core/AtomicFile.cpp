#include "core/AtomicFile.h"

#include "core/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tkm {

namespace {

namespace fs = std::filesystem;

constexpr const char* PartSuffix = ".part";

[[noreturn]] void cannotWrite(const std::string& path, int error) {
    throw FileWriteError(path, std::strerror(error));
}

// The writer's pid when `name` is a temporary of the file `target` ("TARGET.PID.part"), or 0
// for the temporary of an older writer without a pid ("TARGET.part"); -1 otherwise.
long temporaryOwner(const std::string& name, const std::string& target) {
    if (name == target + PartSuffix)
        return 0;
    const std::size_t suffix = std::strlen(PartSuffix);
    if (!name.starts_with(target + ".") || !name.ends_with(PartSuffix) ||
        name.size() <= target.size() + 1 + suffix)
        return -1;
    const std::string middle =
        name.substr(target.size() + 1, name.size() - target.size() - 1 - suffix);
    if (middle.size() > 9 || middle.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stol(middle);
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool processRunning(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

void removeStaleTemporaries(const std::string& path) {
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long owner = temporaryOwner(it->path().filename().string(), name);
        if (owner == 0 || (owner > 0 && owner != ::getpid() && !processRunning(owner))) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

std::string temporaryPathFor(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + PartSuffix;
}

void writeFileAtomically(const std::string& link, std::span<const uint8_t> bytes) {
    // A link is followed: the file it names is replaced, not the link.
    std::error_code linkError;
    std::string path = link;
    if (fs::is_symlink(link, linkError)) {
        const auto target = fs::weakly_canonical(link, linkError);
        if (!linkError && !target.empty())
            path = target.string();
    }
    removeStaleTemporaries(path);
    const std::string temporary = temporaryPathFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        cannotWrite(path, errno);
    // The new file keeps the permissions of the one it replaces.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        const int error = written ? errno : writeError;
        ::unlink(temporary.c_str());
        cannotWrite(path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        cannotWrite(path, error);
    }
}

} // namespace tkm
