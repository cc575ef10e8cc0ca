#include "links/drivers/DescriptorWrite.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tkm {

// Writes a whole byte span to a descriptor, retrying partial and interrupted writes, and returns
// the count written, which is short when it stops early.
std::size_t writeAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full non-blocking descriptor gets up to one second to drain; a timeout, error or
        // hang-up ends the loop.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                break;
            continue;
        }
        // A zero-byte write or any other error ends it.
        break;
    }
    return done;
}

} // namespace tkm
