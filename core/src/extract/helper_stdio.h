// The helper's side of helper_process.h: read the one input from standard
// input, write the one reply to standard output. For the helper programs
// only (core/tools, app/tools); header-only so that they link nothing more.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace ferrow::extract::helper_stdio {

// The exit status of a helper that ran out of memory (its address-space
// limit): the caller takes it as a limit reached, not as a crash.
inline constexpr int kOutOfMemoryStatus = 3;

inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Writes a tagged reply; the helper's exit status: 0 when it was written.
inline int reply(char tag, std::string_view payload) {
  std::string out(1, tag);
  out.append(payload);
  return write_all(STDOUT_FILENO, out) ? 0 : 1;
}

// The whole of standard input; false with errno set when a read fails.
inline bool read_input(std::string& data) {
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace ferrow::extract::helper_stdio
