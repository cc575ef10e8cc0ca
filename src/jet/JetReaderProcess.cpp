/*
 * Runs the Jet reader helper as a child process and turns its record stream into the Database and
 * Table interfaces. FencedDatabase starts one helper with --tables to take the table list, and
 * each table() call then starts a fresh helper with --table. FencedTable consumes the Columns
 * record in its constructor and one Row record per next() call, then checks the End record's count
 * against the rows read and the rows declared. HelperProcess owns the child's pid and the read end
 * of the child's stdout pipe; its next() polls that pipe, feeds the bytes to a RecordReader, and
 * watches the child's resident memory and the silence between records. Every failure goes through
 * failed(), which throws AppError naming the file and any context the table has set.
 */
#include "jet/JetReaderProcess.h"

#include "jet/JetRecordStream.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer, whether the compiler reports it through the GCC macro or through
// __has_feature; the child then skips its address-space limit.
#define TKM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TKM_ADDRESS_SANITIZER 1
#endif
#endif

namespace tkm::jet {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* HelperName = "armjet";
// Longest single poll wait; the memory check, the silence check and the wait callback run between
// polls, so they run about this often while the helper is quiet.
constexpr int PollMilliseconds = 100;
// Bytes taken from the pipe per read call (64 KiB); the buffer lives on the stack of next().
constexpr std::size_t ReadChunk = 1 << 16;

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Every error about the file goes through here, so its message always starts with the quoted path
// and ends with the detail in parentheses.
[[noreturn]] void damaged(const std::string& path, const std::string& detail) {
    throw AppError("Файл " + quoted(path) + " повреждён или не читается (" + detail + ")");
}

// Resident memory of a process, from /proc; 0 when it cannot be read.
std::size_t residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::size_t size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    // The second field of statm counts pages, so it is scaled by the page size; for example, 1000
    // resident pages of 4096 bytes give 4096000 bytes.
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Turns a waitpid status into the detail text. SIGXCPU means the processor limit set in the child
// was reached, and SIGKILL is reported as a plain stop. Other signals are named through strsignal,
// and exit code 127 is the code the child itself uses when execv fails.
std::string describeEnding(int status) {
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
        case SIGXCPU:
            return "чтение остановлено: превышено время";
        case SIGKILL:
            return "чтение остановлено";
        default:
            return std::string("чтение прервалось аварийно (") + ::strsignal(WTERMSIG(status)) +
                   ")";
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "не удаётся запустить " + std::string(HelperName);
    return "чтение прервалось (код " + std::to_string(WEXITSTATUS(status)) + ")";
}

// One run of the helper: its record stream and its ending.
class HelperProcess {
  public:
    // Checks that the helper is executable before forking, so a missing helper gets its own
    // message rather than exit code 127. The argv pointers point into words, which lives until
    // exec. The limits are converted to rlim_t before fork, so the child only has to make system
    // calls.
    HelperProcess(std::string path, const std::vector<std::string>& arguments,
                  const ReaderLimits& limits, WaitCallback wait)
        : path_(std::move(path)), limits_(limits), wait_(std::move(wait)) {
        const std::string executable = jetReaderExecutable();
        if (::access(executable.c_str(), X_OK) != 0)
            throw AppError("Не найдена программа чтения файлов Jet " + quoted(executable));
        std::vector<std::string> words{executable};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        int ends[2];
        // O_CLOEXEC keeps both pipe ends out of any program this process runs. dup2 onto stdout in
        // the child clears that flag on the copy, so the helper still keeps its write end.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw AppError(std::string("Не удаётся запустить чтение Jet: ") + std::strerror(errno));
        const rlim_t memory = static_cast<rlim_t>(limits_.memoryBytes);
        const rlim_t seconds = static_cast<rlim_t>(limits_.processorTime.count());
        pid_ = ::fork();
        if (pid_ < 0) {
            const int error = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            throw AppError(std::string("Не удаётся запустить чтение Jet: ") + std::strerror(error));
        }
        if (pid_ == 0) {
            // The child: only calls that are safe between fork and exec.
            ::dup2(ends[1], STDOUT_FILENO);
            // Standard input and standard error go to /dev/null; if it cannot be opened, the child
            // keeps the parent's.
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDERR_FILENO); // the library's warnings
            }
            ::close_range(3, ~0U, 0);
            // A crashing helper leaves no core file. Under the processor limit, the soft limit of
            // the configured seconds raises SIGXCPU, and the hard limit five seconds later ends a
            // helper that catches that signal.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const rlimit cpu{seconds, seconds + 5};
            ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef TKM_ADDRESS_SANITIZER
            // The sanitizer reserves terabytes of address space; there the resident size
            // watched by the parent is the only fence.
            const rlimit space{memory, memory};
            ::setrlimit(RLIMIT_AS, &space);
#else
            (void)memory;
#endif
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[1]);
        // Only the read end stays in the parent. With the parent's write end closed, read returns
        // 0 once the helper's copy closes, and that is how the end of the stream is seen.
        fd_ = ends[0];
    }

    // Destroying a helper that has not finished kills and reaps it, so no child is left behind
    // when a table is dropped or an exception unwinds.
    ~HelperProcess() {
        stop();
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next record. Failures and missing tables come back as records too.
    Record next() {
        // Silence is measured from the last bytes received, not from the start of the call, so a
        // helper that keeps sending is never stopped for silence.
        auto lastProgress = Clock::now();
        for (;;) {
            // Records already buffered are returned before the pipe is touched, since one read can
            // bring many rows.
            if (auto record = reader_.next())
                return std::move(*record);
            // The pipe is closed and no whole record is buffered: the helper ended before sending
            // the record that was expected, so its exit status becomes the detail.
            if (fd_ < 0)
                failed(reap());
            pollfd wanted{fd_, POLLIN, 0};
            const int ready = ::poll(&wanted, 1, PollMilliseconds);
            if (ready > 0) {
                std::array<uint8_t, ReadChunk> chunk;
                const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
                if (got > 0) {
                    reader_.feed(std::span(chunk.data(), static_cast<std::size_t>(got)));
                    lastProgress = Clock::now();
                    continue;
                }
                // EINTR and EAGAIN are retried; any other read error is handled like end of file.
                if (got < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                ::close(fd_);
                fd_ = -1;
                // Leftover bytes that do not make a whole record mean the stream was cut in the
                // middle of a record. With no leftovers, the next pass finds fd_ closed and reaps
                // the helper.
                if (reader_.pending() > 0)
                    failed(reap());
                continue;
            }
            // A poll interrupted by a signal falls through to the checks below, like a timeout.
            if (ready < 0 && errno != EINTR)
                failed("ошибка чтения канала: " + std::string(std::strerror(errno)));
            // This check runs only after a poll timed out or was interrupted. A memoryBytes of
            // zero turns it off, and an unreadable /proc entry counts as 0 bytes, so it never
            // trips.
            if (limits_.memoryBytes > 0 && residentBytes(pid_) > limits_.memoryBytes) {
                stop();
                failed("чтение остановлено: превышен предел памяти");
            }
            // The limit is compared as milliseconds but shown in whole seconds; for example, 60000
            // ms is shown as 60.
            if (Clock::now() - lastProgress > limits_.silence) {
                stop();
                failed(
                    "чтение остановлено: нет ответа " +
                    std::to_string(
                        std::chrono::duration_cast<std::chrono::seconds>(limits_.silence).count()) +
                    " с");
            }
            // The callback runs only on these quiet passes, about every PollMilliseconds.
            if (wait_)
                wait_();
        }
    }

    // Waits for the helper to end after its last record; it has nothing more to do.
    void finish() {
        // Polls waitpid without blocking, waiting up to the silence limit before killing the
        // helper. A waitpid error other than EINTR also ends the wait and marks the child as gone.
        const auto started = Clock::now();
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                pid_ = -1;
                break;
            }
            if (Clock::now() - started > limits_.silence) {
                stop();
                break;
            }
            ::usleep(1000);
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // Ends the helper at once.
    void stop() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        // SIGKILL cannot be caught, so the blocking waitpid that follows collects the child and
        // leaves no zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
    }

    const std::string& path() const {
        return path_;
    }
    void setContext(std::string context) {
        context_ = std::move(context);
    }

    // Puts the context (a table name) in front of the detail when one is set, then throws through
    // damaged.
    [[noreturn]] void failed(const std::string& detail) {
        damaged(path_, context_.empty() ? detail : context_ + ": " + detail);
    }

  private:
    // How the helper ended, when the stream stopped early.
    std::string reap() {
        // reap runs only when a record was still expected. A clean exit with status 0 is therefore
        // still a cut stream, and the same text covers a child already reaped and a waitpid that
        // fails.
        if (pid_ <= 0)
            return "поток записей оборвался";
        int status = 0;
        pid_t done;
        while ((done = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (done < 0)
            return "поток записей оборвался";
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return "поток записей оборвался";
        return describeEnding(status);
    }

    std::string path_;
    ReaderLimits limits_;
    WaitCallback wait_;
    std::string context_;
    // -1 once the child is reaped or killed; finish, stop and reap all check it, so any of them
    // can follow another without effect.
    pid_t pid_ = -1;
    // -1 once the pipe is closed; next() relies on this to see that the stream has ended.
    int fd_ = -1;
    RecordReader reader_;
};

// A Table over one helper run for one table: the constructor consumes the Columns record, each
// next() consumes one Row, and the End record closes the run.
class FencedTable : public Table {
  public:
    FencedTable(std::unique_ptr<HelperProcess> process, const std::string& name)
        : process_(std::move(process)), name_(name) {
        process_->setContext("таблица " + name_);
        // expect turns Missing into MissingTable and Failure into the file error before the
        // record's type is checked here.
        Record header = expect(process_->next());
        if (header.type != RecordType::Columns)
            process_->failed("нет описания колонок");
        columns_ = std::move(header.columns);
        declared_ = header.count;
    }

    const std::vector<Column>& columns() const override { return columns_; }
    int64_t declaredRows() const override { return declared_; }

    bool next(std::vector<Value>& row) override {
        if (ended_)
            return false;
        Record record = expect(process_->next());
        if (record.type == RecordType::Row) {
            if (record.values.size() != columns_.size())
                process_->failed("строка не того размера");
            // The helper is stopped as soon as the count passes the declared one, so a helper that
            // keeps sending rows cannot run on; with 10 declared, the 11th Row fails.
            if (++read_ > declared_) {
                process_->stop();
                process_->failed("строк больше, чем объявлено в файле (" +
                                 std::to_string(declared_) + ")");
            }
            row = std::move(record.values);
            return true;
        }
        // End must report exactly the rows received, and that number must equal the declared
        // count; for example, End 9 after 9 rows of a declared 10 fails with the 9-of-10 message.
        if (record.type != RecordType::End || record.count != read_)
            process_->failed("поток записей нарушен");
        if (read_ != declared_)
            process_->failed("прочитано " + std::to_string(read_) + " строк из " +
                             std::to_string(declared_));
        // ended_ makes later calls return false without touching a helper that has already been
        // finished.
        ended_ = true;
        process_->finish();
        return false;
    }

  private:
    // Runs on every record taken from the helper, so any Missing or Failure record ends the read
    // at whatever point it arrives.
    Record expect(Record record) {
        if (record.type == RecordType::Missing)
            throw MissingTable(record.message);
        if (record.type == RecordType::Failure)
            process_->failed(record.message);
        return record;
    }

    std::unique_ptr<HelperProcess> process_;
    std::string name_;
    std::vector<Column> columns_;
    int64_t declared_ = 0;
    int64_t read_ = 0;
    bool ended_ = false;
};

// Lists the tables once, in the constructor, with its own short-lived helper, and keeps the path,
// limits and callback to start a new helper for each table.
class FencedDatabase : public Database {
  public:
    FencedDatabase(std::string path, const ReaderLimits& limits, WaitCallback wait)
        : path_(std::move(path)), limits_(limits), wait_(std::move(wait)) {
        HelperProcess listing(path_, {"--tables", path_}, limits_, wait_);
        Record record = listing.next();
        // Refusals to open the file at all ("не является базой Jet") reach the user as they are.
        if (record.type == RecordType::Failure || record.type == RecordType::Missing)
            throw AppError(record.message);
        if (record.type != RecordType::Tables)
            listing.failed("нет списка таблиц");
        tables_ = std::move(record.tables);
        // Waits for the listing helper to exit and closes its pipe, so the helper is not killed
        // when listing goes out of scope.
        listing.finish();
    }

    std::vector<std::string> tables() const override { return tables_; }

    std::unique_ptr<Table> table(const std::string& name) override {
        auto process = std::make_unique<HelperProcess>(
            path_, std::vector<std::string>{"--table", name, path_}, limits_, wait_);
        return std::make_unique<FencedTable>(std::move(process), name);
    }

  private:
    std::string path_;
    ReaderLimits limits_;
    WaitCallback wait_;
    std::vector<std::string> tables_;
};

} // namespace

// An empty TKM_JET_READER is ignored. The running program's path comes from /proc/self/exe, with
// one byte of the buffer kept back; when that path cannot be read, folder is empty, has no slash,
// and becomes ".".
std::string jetReaderExecutable() {
    if (const char* chosen = std::getenv("TKM_JET_READER"); chosen && *chosen)
        return chosen;
    std::array<char, 4096> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string folder =
        length > 0 ? std::string(self.data(), static_cast<std::size_t>(length)) : std::string();
    const auto slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    // Beside the program in a build; in the program's own library folder once installed.
    const std::string beside = folder + "/" + HelperName;
    const std::string installed = folder + "/../libexec/armservice/" + HelperName;
    // The installed path is used only when the path beside the program is not executable and the
    // installed one is. Otherwise the beside path is returned even if it is missing, so the
    // constructor's error names that path.
    return ::access(beside.c_str(), X_OK) != 0 && ::access(installed.c_str(), X_OK) == 0
               ? installed
               : beside;
}

std::unique_ptr<Database> openFencedDatabase(const std::string& path, const ReaderLimits& limits,
                                             WaitCallback wait) {
    return std::make_unique<FencedDatabase>(path, limits, std::move(wait));
}

} // namespace tkm::jet
