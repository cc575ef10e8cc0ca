/*
 * Wraps a POSIX serial device. open takes an advisory lock and exclusive terminal mode and reports
 * whether the port is missing, held or failed, and close undoes both. setSpeed puts the line in
 * raw mode at one of four rates, and read polls until its buffer is full or its deadline passes.
 */
#include "links/drivers/SerialPort.h"

#include "links/drivers/DescriptorWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tkm {

namespace {

// Any rate other than these three, 38400 for example, falls back to 9600.
speed_t termiosSpeed(unsigned bitsPerSecond) {
    switch (bitsPerSecond) {
    case 19200:
        return B19200;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

} // namespace

SerialPort::~SerialPort() {
    close();
}

SerialPort::OpenResult SerialPort::open(const std::string& path) {
    // Opening again first closes any port this object already holds.
    close();
    // Non-blocking, so the open does not wait on the line; read waits through poll instead.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // These errors mean there is no such device, as opposed to one that is busy or refused.
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO || errno == ENOTDIR)
            return OpenResult::Missing;
        if (errno == EBUSY)
            return OpenResult::Held;
        return OpenResult::Failed;
    }
    // The advisory lock keeps out other programs that lock (and ourselves); the exclusive
    // flag keeps out every later open by an unprivileged program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? OpenResult::Held : OpenResult::Failed;
    }
    // Only terminal devices are accepted; anything else is closed and reported as failed.
    if (!::isatty(fd)) {
        ::close(fd);
        return OpenResult::Failed;
    }
    ::ioctl(fd, TIOCEXCL);
    // The descriptor is kept only once every check has passed.
    fd_ = fd;
    return OpenResult::Opened;
}

void SerialPort::close() {
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_); // also drops the advisory lock
    fd_ = -1;
}

bool SerialPort::setSpeed(unsigned bitsPerSecond) {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    // With both zero, a read returns at once with whatever bytes have arrived; the read loop does
    // the waiting with poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = termiosSpeed(bitsPerSecond);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Bytes already queued go out at the old rate before the change.
    return ::tcsetattr(fd_, TCSADRAIN, &tio) == 0;
}

bool SerialPort::sendBreak() {
    return ::tcsendbreak(fd_, 0) == 0;
}

void SerialPort::discardInput() {
    ::tcflush(fd_, TCIFLUSH);
}

bool SerialPort::write(std::span<const uint8_t> bytes) {
    return writeAll(fd_, bytes) == bytes.size();
}

// Returns how many bytes arrived, which is fewer than asked when the deadline passes, the device
// hangs up, or a read fails.
std::size_t SerialPort::read(std::span<uint8_t> into, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < into.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        // The extra millisecond makes a sub-millisecond remainder, truncated to 0, still wait
        // instead of returning at once.
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if ((p.revents & POLLIN) == 0)
            break; // hung up or failed: the adapter is gone
        // If a read finds nothing (EAGAIN), the loop polls again instead of giving up.
        const ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return done;
}

} // namespace tkm
