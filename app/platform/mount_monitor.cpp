#include "app/platform/mount_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ferrow::app {

struct ProcMountMonitor::Shared {
  std::atomic<bool> live{true};  // posted blocks do nothing once false
  int table_fd = -1;
  int wake_fd = -1;
  ~Shared() {
    if (table_fd >= 0) ::close(table_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }
};

namespace {

// Not in the C library's headers of every system this builds on; kernels
// before 6.8 leave it out of the answer's mask.
constexpr unsigned kStatxMntIdUnique = 0x4000U;

// The unique id of the mount at each mount point. Cached attributes only:
// a network share that stopped answering must not hold the reader.
void add_unique_ids(std::vector<MountEntry>& table) {
  for (auto& e : table) {
    struct statx st{};
    if (::statx(AT_FDCWD, e.mountPoint.c_str(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW,
                kStatxMntIdUnique, &st) == 0 &&
        (st.stx_mask & kStatxMntIdUnique)) {
      e.unique = st.stx_mnt_id;
    }
  }
}

// The whole table from the start; reading it to the end re-arms POLLPRI.
std::vector<MountEntry> read_table(int fd) {
  std::string text;
  char buffer[16 * 1024];
  if (::lseek(fd, 0, SEEK_SET) < 0) return {};
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  auto table = parse_mountinfo(text);
  add_unique_ids(table);
  return table;
}

void watch(std::shared_ptr<ProcMountMonitor::Shared> s, std::vector<MountEntry> table, Executor* executor,
           MountMonitor::Handler handler) {
  pthread_setname_np(pthread_self(), "ferrow-mounts");
  while (s->live.load()) {
    pollfd fds[2] = {{s->table_fd, POLLPRI, 0}, {s->wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!s->live.load()) return;
    if (!(fds[0].revents & (POLLPRI | POLLERR))) continue;
    auto now = read_table(s->table_fd);
    MountChange change = diff_mounts(table, now);
    table = std::move(now);
    if (change.added.empty() && change.removed.empty()) continue;
    executor->post([s, handler, change = std::move(change)]() mutable {
      if (s->live.load()) handler(std::move(change));
    });
  }
}

}  // namespace

std::vector<MountEntry> ProcMountMonitor::start(Executor& executor, Handler handler) {
  if (shared_) return {};
  shared_ = std::make_shared<Shared>();
  shared_->table_fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  shared_->wake_fd = eventfd(0, EFD_CLOEXEC);
  if (shared_->table_fd < 0) return {};
  auto table = read_table(shared_->table_fd);
  if (shared_->wake_fd >= 0) thread_ = std::thread(watch, shared_, table, &executor, std::move(handler));
  return table;
}

ProcMountMonitor::~ProcMountMonitor() {
  if (!shared_) return;
  shared_->live.store(false);
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(shared_->wake_fd, &one, sizeof one);
    thread_.join();
  }
}

}  // namespace ferrow::app
