#pragma once
// Writing a whole buffer to a file descriptor.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tkm {

// Writes all of `bytes` to `fd`, retrying after signals; a non-blocking descriptor that is
// full is waited for, a second at a time. Stops at an error or a hang-up and returns how many
// bytes went out.
std::size_t writeAll(int fd, std::span<const uint8_t> bytes);

} // namespace tkm
