// Stand-ins for ferrow-pdf-text, one executable per misbehaviour (chosen by a
// FAKE_MODE_* definition). Each reads its input to the end first, as the real
// helper does, unless the mode says otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "extract/helper_stdio.h"
#include "extract/pdf_protocol.h"

namespace {

namespace protocol = ferrow::extract::pdf_protocol;

[[maybe_unused]] std::string read_input() {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return data;
    data.append(buf, static_cast<size_t>(n));
  }
}

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

[[maybe_unused]] void reply(char tag, std::string_view payload) {
  write_all(std::string(1, tag) + std::string(payload));
}

// Tells a waiting test that the helper runs: writes its pid into the FIFO
// named by FAKE_PDF_STARTED, when set.
[[maybe_unused]] void say_started() {
  const char* fifo = std::getenv("FAKE_PDF_STARTED");
  if (fifo == nullptr) return;
  const int fd = ::open(fifo, O_WRONLY);
  if (fd < 0) return;
  const std::string pid = std::to_string(::getpid());
  (void)!::write(fd, pid.data(), pid.size());
  ::close(fd);
}

}  // namespace

int main() {
#ifdef FAKE_MODE_quit
  return 0;  // neither reads nor answers
#else
  const std::string input = read_input();
#endif
#if defined(FAKE_MODE_crash)
  ::raise(SIGSEGV);
#elif defined(FAKE_MODE_hang)
  say_started();
  for (;;) ::pause();
#elif defined(FAKE_MODE_spin)
  volatile unsigned long spins = 0;
  for (;;) {
    unsigned long next = spins + 1;
    spins = next;
  }
#elif defined(FAKE_MODE_hog)
  // Touches 16 MiB blocks until the address-space limit stops it, and says
  // so as the real helper does; survives only when no limit applies.
  try {
    std::vector<std::vector<char>> blocks;
    for (int i = 0; i < 128; ++i) blocks.emplace_back(16 << 20, 'x');
  } catch (const std::bad_alloc&) {
    return ferrow::extract::helper_stdio::kOutOfMemoryStatus;
  }
  reply(protocol::kText, "survived");
#elif defined(FAKE_MODE_roomy)
  // A document that needs 384 MiB of address space: it ends as out of
  // memory under a smaller limit, and is read with enough room.
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur < (384u << 20)) {
    return ferrow::extract::helper_stdio::kOutOfMemoryStatus;
  }
  reply(protocol::kText, "read with room");
#elif defined(FAKE_MODE_flood)
  const std::string block(1 << 16, 'x');
  write_all(std::string(1, protocol::kText));
  for (;;) write_all(block);
#elif defined(FAKE_MODE_exit1)
  reply(protocol::kText, "text");
  return 1;
#elif defined(FAKE_MODE_linger)
  reply(protocol::kText, "text");
  ::close(STDOUT_FILENO);
  ::close(STDIN_FILENO);
  for (;;) ::pause();
#elif defined(FAKE_MODE_echo)
  reply(protocol::kText, input);
#elif defined(FAKE_MODE_pdf_error)
  reply(protocol::kPdfError, "detail");
#elif defined(FAKE_MODE_io_error)
  reply(protocol::kIoError, "detail");
#elif defined(FAKE_MODE_format_error)
  reply(protocol::kFormatError, "detail");
#endif
  return 0;
}
