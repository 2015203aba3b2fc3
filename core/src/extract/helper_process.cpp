#include "extract/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "extract/helper_stdio.h"
#include "platform/file.h"
#include "platform/os_error.h"

namespace ferrow::extract {
namespace {

using Clock = std::chrono::steady_clock;
using platform::UniqueFd;

constexpr size_t kChunkBytes = 64 * 1024;
// How often a running helper's caller looks at its cancel flag.
constexpr int kCancelCheckMs = 50;

rlim_t cpu_secs(const HelperLimits& limits) { return static_cast<rlim_t>(std::max<uint64_t>(limits.cpu_limit_secs, 1)); }

// How a reaped helper ended, with the CPU time it used.
struct Ending {
  int status = 0;
  std::chrono::microseconds cpu{0};
};

// One started helper process. Killed and reaped on destruction unless it was
// reaped already, so no path out of a run leaves a process behind.
struct Child {
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd sock;  // our end; the helper's standard input and output
  bool reaped = false;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid > 0 && !reaped) stop();
  }

  // Kills the helper unless it has ended already, and reaps it. Nothing
  // when it cannot be reaped (it was never started).
  std::optional<Ending> stop() {
    if (pid <= 0 || reaped) return std::nullopt;
    ::kill(pid, SIGKILL);
    return reap();
  }

  // Waits for the helper to end; nothing when waiting fails.
  std::optional<Ending> reap() {
    int status = 0;
    rusage usage{};
    pid_t got;
    while ((got = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (got != pid) return std::nullopt;
    reaped = true;
    using std::chrono::microseconds;
    using std::chrono::seconds;
    auto time = [](const timeval& t) { return seconds(t.tv_sec) + microseconds(t.tv_usec); };
    return Ending{status, time(usage.ru_utime) + time(usage.ru_stime)};
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { ::posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { ::posix_spawnattr_init(&attr); }
  ~SpawnAttr() { ::posix_spawnattr_destroy(&attr); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

bool set_limit(pid_t pid, decltype(RLIMIT_AS) resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return ::prlimit(pid, resource, &limit, nullptr) == 0;
}

// posix_spawn cannot set limits and forking this process would copy its page
// tables, so they are set from outside right after the start: until its
// input arrives the helper only waits on it.
bool limit_helper(pid_t pid, const HelperLimits& limits) {
  const rlim_t cpu = cpu_secs(limits);
  return set_limit(pid, RLIMIT_AS, limits.memory_limit_bytes, limits.memory_limit_bytes) &&
         // Past the soft limit SIGXCPU; past the hard one SIGKILL, should
         // SIGXCPU be ignored or blocked.
         set_limit(pid, RLIMIT_CPU, cpu, cpu + 1) &&
         // Crashing on a damaged document is expected: no core files.
         set_limit(pid, RLIMIT_CORE, 0, 0);
}

bool start_helper(const std::vector<std::string>& argv, const HelperLimits& limits, Child& child) {
  if (argv.empty()) return false;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  child.sock = UniqueFd(fds[0]);
  const UniqueFd theirs(fds[1]);  // our copy closes when this returns
  if (::fcntl(child.sock.get(), F_SETFL, O_NONBLOCK) != 0) return false;

  SpawnActions fa;
  SpawnAttr sa;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  if (::posix_spawn_file_actions_adddup2(&fa.actions, theirs.get(), STDIN_FILENO) != 0 ||
      ::posix_spawn_file_actions_adddup2(&fa.actions, theirs.get(), STDOUT_FILENO) != 0 ||
      ::posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
      ::posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1) != 0 ||
      ::posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0 ||
      ::posix_spawnattr_setsigmask(&sa.attr, &none) != 0 ||
      ::posix_spawnattr_setsigdefault(&sa.attr, &all) != 0) {
    return false;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid;
  if (::posix_spawn(&pid, raw[0], &fa.actions, &sa.attr, raw.data(), environ) != 0) return false;
  child.pid = pid;
  if (!limit_helper(pid, limits)) return false;
  // By system call: this C library's declaration lacks C linkage in C++.
  child.pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return static_cast<bool>(child.pidfd);
}

// Milliseconds left until deadline, for poll; 0 once it has passed.
int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// How long one wait on the helper may last: until the deadline, and with a
// cancel flag at most one check period, so that a cancel is seen in time.
int wait_ms(Clock::time_point deadline, const std::atomic<bool>* cancel) {
  const int left = ms_left(deadline);
  return cancel != nullptr ? std::min(left, kCancelCheckMs) : left;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

std::unexpected<HelperFailure> failure(HelperFailure::Kind kind) { return std::unexpected(HelperFailure{kind, {}}); }

// Reads the next chunk of the input into chunk; false once `unread_bytes`
// have been read or the file ended early.
platform::OsResult<bool> read_chunk(int fd, uint64_t& unread_bytes, std::string& chunk) {
  chunk.resize(static_cast<size_t>(std::min<uint64_t>(kChunkBytes, unread_bytes)));
  if (chunk.empty()) return false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    chunk.resize(static_cast<size_t>(n));
    unread_bytes = n == 0 ? 0 : unread_bytes - static_cast<uint64_t>(n);
    return n > 0;
  }
}

// False once the helper has stopped reading its input.
bool send_some(int sock, const std::string& chunk, size_t& sent) {
  const ssize_t n = ::send(sock, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
  if (n >= 0) {
    sent += static_cast<size_t>(n);
    return true;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

enum class Received { kMore, kEnd, kFault };

// Appends what the helper has written so far.
Received receive(int sock, size_t max_reply_bytes, std::string& reply) {
  for (;;) {
    const size_t had = reply.size();
    reply.resize(had + kChunkBytes);
    const ssize_t n = ::recv(sock, reply.data() + had, kChunkBytes, 0);
    reply.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      if (reply.size() > max_reply_bytes) return Received::kFault;
      continue;
    }
    if (n == 0) return Received::kEnd;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Received::kMore : Received::kFault;
  }
}

// Sends the input and gathers the reply until the helper closes its end.
std::expected<std::string, HelperFailure> exchange(const Child& child, int input_fd, uint64_t send_bytes,
                                                   size_t max_reply_bytes, Clock::time_point deadline,
                                                   const std::atomic<bool>* cancel) {
  using Kind = HelperFailure::Kind;
  const int sock = child.sock.get();
  std::string chunk;
  size_t sent = 0;
  bool sending = true;
  std::string reply;
  for (;;) {
    if (cancelled(cancel)) return failure(Kind::kCancelled);
    if (sending && sent == chunk.size()) {
      auto more = read_chunk(input_fd, send_bytes, chunk);
      if (!more) return std::unexpected(HelperFailure{Kind::kReadError, platform::os_error_text(more.error())});
      sent = 0;
      if (!*more) {
        ::shutdown(sock, SHUT_WR);
        sending = false;
      }
    }
    if (ms_left(deadline) == 0) return failure(Kind::kTimeLimit);
    pollfd p{sock, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    const int ready = ::poll(&p, 1, wait_ms(deadline, cancel));
    if (ready < 0 && errno != EINTR) return failure(Kind::kFault);
    if (ready <= 0) continue;
    if (sending && (p.revents & POLLOUT) != 0 && !send_some(sock, chunk, sent)) sending = false;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      switch (receive(sock, max_reply_bytes, reply)) {
        case Received::kMore:
          break;
        case Received::kEnd:
          return reply;
        case Received::kFault:
          return failure(Kind::kFault);
      }
    }
  }
}

// What a helper's end says: a clean exit, one of its limits, or a fault.
// SIGKILL counts as the CPU limit only once the helper used up its CPU time
// (the hard limit, past the soft one), not when this side killed it sooner.
std::expected<void, HelperFailure> judge_ending(const Ending& end, const HelperLimits& limits) {
  using Kind = HelperFailure::Kind;
  if (WIFEXITED(end.status)) {
    if (WEXITSTATUS(end.status) == 0) return {};
    if (WEXITSTATUS(end.status) == helper_stdio::kOutOfMemoryStatus) return failure(Kind::kMemoryLimit);
    return failure(Kind::kFault);
  }
  const int signal = WIFSIGNALED(end.status) ? WTERMSIG(end.status) : 0;
  const bool cpu_spent = end.cpu >= std::chrono::seconds(cpu_secs(limits));
  if (signal == SIGXCPU || (signal == SIGKILL && cpu_spent)) return failure(Kind::kCpuLimit);
  return failure(Kind::kFault);
}

// Waits for the helper to exit, until the deadline or a cancel, and reaps it.
std::expected<void, HelperFailure> finish(Child& child, const HelperLimits& limits, Clock::time_point deadline,
                                          const std::atomic<bool>* cancel) {
  using Kind = HelperFailure::Kind;
  pollfd p{child.pidfd.get(), POLLIN, 0};
  for (;;) {
    if (cancelled(cancel)) return failure(Kind::kCancelled);
    if (ms_left(deadline) == 0) return failure(Kind::kTimeLimit);
    const int ready = ::poll(&p, 1, wait_ms(deadline, cancel));
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return failure(Kind::kFault);
  }
  const auto end = child.reap();
  if (!end) return failure(Kind::kFault);
  return judge_ending(*end, limits);
}

}  // namespace

std::expected<std::string, HelperFailure> run_helper(const std::vector<std::string>& argv,
                                                     const HelperLimits& limits, int input_fd,
                                                     uint64_t input_bytes, size_t max_reply_bytes,
                                                     const std::atomic<bool>* cancel) {
  using Kind = HelperFailure::Kind;
  if (cancelled(cancel)) return failure(Kind::kCancelled);
  // Capped at a day so that the deadline cannot overflow.
  const auto timeout = std::chrono::milliseconds(std::min<uint64_t>(limits.timeout_ms, 86'400'000));
  const auto deadline = Clock::now() + timeout;
  Child child;
  if (!start_helper(argv, limits, child)) return failure(Kind::kFault);
  auto reply = exchange(child, input_fd, input_bytes, max_reply_bytes, deadline, cancel);
  if (!reply) {
    // A helper that died of a limit while the exchange went on shows only
    // in how it ended.
    if (reply.error().kind == Kind::kFault) {
      if (const auto end = child.stop()) {
        if (auto ended = judge_ending(*end, limits); !ended && ended.error().hit_limit()) return std::unexpected(ended.error());
      }
    }
    return reply;
  }
  if (auto ended = finish(child, limits, deadline, cancel); !ended) return std::unexpected(std::move(ended.error()));
  return reply;
}

std::string helper_beside_executable(std::string_view name, std::string_view build_path) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string beside = ec ? std::string(name) : (exe.parent_path() / name).string();
  if (!build_path.empty() && ::access(beside.c_str(), X_OK) != 0) return std::string(build_path);
  return beside;
}

}  // namespace ferrow::extract
