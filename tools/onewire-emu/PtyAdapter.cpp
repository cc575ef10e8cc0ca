/*
 * Serves an emulated line driver chip on a pseudo-terminal master, all from one thread. The run
 * loop polls a wake pipe and the master. Host bytes pass through the paced line's arrival timing
 * into the chip, an expired pulse adds its answer, and reply writes the gathered answer once per
 * pass. Other threads reach the loop only by writing to the wake pipe: 't' after queuing a task,
 * 's' to stop. The adapter starts in the hung-up state, so nothing is read until a host opens the
 * terminal.
 */
#include "PtyAdapter.h"

#include "links/drivers/DescriptorWrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace tkm::emu {

namespace {

constexpr int HungUpRecheckMs = 20;
constexpr std::size_t ReadChunk = 4096;

} // namespace

PtyAdapter::PtyAdapter(sim::OneWireLine& line, PtyAdapterOptions options)
    : paced_(line, options.realtime), chip_(paced_), options_(options) {
    // grantpt and unlockpt must succeed before the host can open the slave side. O_NOCTTY keeps
    // the master from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(errno));
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("cannot name the pseudo-terminal");
    path_ = name;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make a pipe");
}

PtyAdapter::~PtyAdapter() {
    ::close(master_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void PtyAdapter::stop() {
    const char stopByte = 's';
    // This is a single write on a non-blocking pipe, so it never blocks and can be called from a
    // signal handler.
    [[maybe_unused]] auto written = ::write(wake_[1], &stopByte, 1);
}

void PtyAdapter::post(std::function<void()> task) {
    {
        std::lock_guard lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    const char taskByte = 't';
    [[maybe_unused]] auto written = ::write(wake_[1], &taskByte, 1);
}

void PtyAdapter::call(const std::function<void()>& task) {
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void PtyAdapter::runTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(tasksMutex_);
        // Tasks run outside the lock, so a task may post further tasks; those run on the next
        // pass.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks)
        task();
}

AdapterCounters PtyAdapter::counters() const {
    return {paced_.busTime(), paced_.resets(), paced_.slots(), paced_.overdriveSlots(),
            bytesIn_,         bytesOut_,       answers_,       paced_.lostBytes()};
}

void PtyAdapter::hangUp() {
    if (hungUp_)
        return;
    hungUp_ = true;
    chip_.masterReset();
    if (onHangUp)
        onHangUp();
}

void PtyAdapter::reply(std::vector<uint8_t>& answer) {
    if (answer.empty())
        return;
    // One sleep for both delays: each sleep overshoots a little.
    const auto now = PacedLine::Clock::now();
    // In real time the reply waits for the paced send time, and never for a time already past; the
    // turnaround is added after that. Example: answers leaving 3 ms after arrival, plus a 2 ms
    // turnaround, are written 5 ms after arrival.
    const auto sent = options_.realtime ? std::max(paced_.answersSent(), now) : now;
    if (options_.realtime || options_.turnaround.count() > 0)
        std::this_thread::sleep_until(sent + options_.turnaround);
    const std::size_t done = writeAll(master_, answer); // short when nobody reads any more
    bytesOut_ += done;
    ++answers_;
    if (trace)
        trace(false, {answer.data(), done});
    answer.clear();
}

void PtyAdapter::serveBytes(std::vector<uint8_t>& answer) {
    uint8_t buffer[ReadChunk];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        hangUp(); // EIO: the host closed the terminal
        return;
    }
    bytesIn_ += static_cast<uint64_t>(n);
    if (trace)
        trace(true, {buffer, static_cast<std::size_t>(n)});
    // The arrival must be recorded before receive, because each received byte is timed from it.
    paced_.bytesArrived(PacedLine::Clock::now());
    chip_.receive({buffer, static_cast<std::size_t>(n)}, answer);
}

void PtyAdapter::run() {
    std::vector<uint8_t> answer;
    for (;;) {
        runTasks();
        int timeoutMs = -1;
        if (hungUp_) {
            timeoutMs = HungUpRecheckMs;
        } else if (const auto deadline = chip_.pulseDeadline()) {
            // The wait is rounded up so that poll does not wake just before the deadline: 2.3 ms
            // left gives 3 ms, and a deadline already past gives 0.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - PacedLine::Clock::now());
            timeoutMs = static_cast<int>(std::max<long>(0, left.count()));
        }
        // While nobody holds the terminal open the master reports a hang-up without end,
        // so it is looked at only every few milliseconds.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}};
        const int ready = ::poll(fds, hungUp_ ? 1 : 2, timeoutMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            char wakeBytes[64];
            const ssize_t n = ::read(wake_[0], wakeBytes, sizeof wakeBytes);
            // Only an 's' anywhere in the batch stops the loop; 't' bytes only wake it so the
            // tasks run at the top of the next pass.
            if (n > 0 && std::memchr(wakeBytes, 's', static_cast<std::size_t>(n)) != nullptr)
                return;
        }
        if (hungUp_) {
            pollfd probe{master_, POLLIN, 0};
            // There is still no host while the probe fails or reports a hang-up.
            if (::poll(&probe, 1, 0) < 0 || (probe.revents & POLLHUP) != 0)
                continue;
            hungUp_ = false; // a host has opened the terminal
            continue;
        }
        if (fds[1].revents & POLLIN)
            serveBytes(answer);
        else if (fds[1].revents & (POLLHUP | POLLERR))
            hangUp();
        // This is checked after the bytes are served, so an expired pulse's answer joins this
        // pass's reply.
        if (const auto deadline = chip_.pulseDeadline();
            deadline && *deadline <= PacedLine::Clock::now())
            chip_.expirePulse(answer);
        reply(answer);
    }
}

} // namespace tkm::emu
