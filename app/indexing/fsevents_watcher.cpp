#include "app/indexing/fsevents_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>

#include "app/platform/event_batcher.h"
#include "app/platform/inotify_tree.h"
#include "exclude.h"

namespace ferrow::app {

namespace sf = stream_flags;

struct FSEventsWatcher::Shared {
  // The delivery token: posted blocks do nothing once it is false, and the
  // reader ends.
  std::atomic<bool> live{true};
  int inotify_fd = -1;  // owned; closed by stop() once the reader is joined
  int wake_fd = -1;     // eventfd: wakes the reader (stop, or a batch taken)
  Executor* executor = nullptr;
  StreamHandler handler;
  std::function<void(std::string)> on_limit;

  std::mutex mu;
  EventBatcher batcher;                // under mu
  std::vector<std::string> rewatches;  // under mu; paths for the reader
  std::promise<void> placed;           // set once the first watches are placed

  Shared(std::vector<std::string> roots, Nanos latency) : batcher(std::move(roots), latency) {}
  ~Shared() {
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void wake() const {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  }
};

namespace {

using Shared = FSEventsWatcher::Shared;

void add(Shared& s, std::string path, uint32_t flags, EventIds& ids) {
  std::lock_guard lock(s.mu);
  s.batcher.add({std::move(path), flags, ids.next()}, std::chrono::steady_clock::now());
}

// Posts the open batch when it is due and none is waiting on the executor.
void deliver_due(const std::shared_ptr<Shared>& s) {
  std::optional<std::vector<StreamEvent>> batch;
  {
    std::lock_guard lock(s->mu);
    batch = s->batcher.take(std::chrono::steady_clock::now());
  }
  if (!batch) return;
  s->executor->post([s, events = std::move(*batch)]() mutable {
    if (!s->live.load()) return;
    {
      std::lock_guard lock(s->mu);
      s->batcher.delivered();
    }
    s->wake();  // the next batch may be due already
    s->handler(std::move(events));
  });
}

int poll_timeout_ms(Shared& s) {
  std::optional<SteadyTime> due;
  {
    std::lock_guard lock(s.mu);
    due = s.batcher.dueAt();
  }
  if (!due) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
}

// Reads the instance until it is empty.
void drain(Shared& s, InotifyTree& tree) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(s.inotify_fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    tree.process({buffer, static_cast<size_t>(n)});
  }
  tree.settle();
}

// The paths rewatch() handed over, after what the instance holds: an
// unmount's own records drop the watches the new ones replace.
void rewatch_asked(Shared& s, InotifyTree& tree) {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(s.mu);
    paths.swap(s.rewatches);
  }
  if (paths.empty()) return;
  drain(s, tree);
  for (const auto& path : paths) tree.rewatch(path);
}

struct ReaderArgs {
  std::vector<std::string> roots;
  StreamFilter filter;
  bool replay;  // started from an id
  EventIds* ids;
  FSEventsWatcher::Hooks hooks;
};

void run_reader(std::shared_ptr<Shared> s, ReaderArgs args) {
  pthread_setname_np(pthread_self(), "ferrow-watch");
  EventIds& ids = *args.ids;
  InotifyTree::Sink sink{
      .event = [&](std::string path, uint32_t flags) { add(*s, std::move(path), flags, ids); },
      .limit =
          [&](std::string text) {
            if (!s->on_limit) return;
            s->executor->post([s, text = std::move(text)]() mutable {
              if (s->live.load()) s->on_limit(std::move(text));
            });
          },
  };
  InotifyTree tree(s->inotify_fd, args.roots, std::move(args.filter), std::move(sink), s->live);
  tree.placeAll();
  s->placed.set_value();
  if (args.hooks.placed) args.hooks.placed();
  if (args.replay) {
    // Nothing was recorded while no one watched: every root is read again.
    for (const auto& root : args.roots) add(*s, root, sf::kMustScanSubDirs, ids);
    std::lock_guard lock(s->mu);
    s->batcher.add({"", sf::kHistoryDone, ids.current()}, std::chrono::steady_clock::now());
  }
  while (s->live.load()) {
    pollfd fds[2] = {{s->inotify_fd, POLLIN, 0}, {s->wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, poll_timeout_ms(*s)) < 0 && errno != EINTR) break;
    if (!s->live.load()) break;
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] auto n = ::read(s->wake_fd, &count, sizeof count);
    }
    if (fds[0].revents & POLLIN) {
      if (args.hooks.beforeRead) args.hooks.beforeRead();
      drain(*s, tree);
    }
    if (fds[1].revents & POLLIN) rewatch_asked(*s, tree);
    deliver_due(s);
  }
}

std::vector<std::string> trimmed(const std::vector<std::string>& roots) {
  std::vector<std::string> out;
  for (const auto& r : roots) out.push_back(exclude::trim_trailing_slashes(r));
  return out;
}

}  // namespace

OpenedStream FSEventsWatcher::open(StreamOptions options, StreamHandler handler, EventIds& ids, Hooks hooks) {
  if (options.roots.empty() || !options.executor) return {};
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return {nullptr, inotify_limit_text(errno)};
  std::vector<std::string> roots = trimmed(options.roots);
  auto shared = std::make_shared<Shared>(roots, options.latency);
  shared->inotify_fd = fd;
  shared->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (shared->wake_fd < 0) return {};
  shared->executor = options.executor;
  shared->handler = std::move(handler);
  shared->on_limit = std::move(options.onLimit);
  // Every id from here on is above the one resumed from.
  if (options.since) ids.passed(*options.since);
  ReaderArgs args{std::move(roots), std::move(options.filter), options.since.has_value(), &ids, std::move(hooks)};
  auto placed = shared->placed.get_future();
  std::thread reader(run_reader, shared, std::move(args));
  if (options.waitForWatches) {
    while (placed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (options.giveUp && options.giveUp->load()) break;
    }
  }
  return {std::unique_ptr<EventStream>(new FSEventsWatcher(std::move(shared), std::move(reader))), std::nullopt};
}

FSEventsWatcher::FSEventsWatcher(std::shared_ptr<Shared> shared, std::thread reader)
    : shared_(std::move(shared)), reader_(std::move(reader)) {}

FSEventsWatcher::~FSEventsWatcher() { stop(); }

void FSEventsWatcher::rewatch(const std::string& path) {
  if (stopped_) return;
  {
    std::lock_guard lock(shared_->mu);
    shared_->rewatches.push_back(exclude::trim_trailing_slashes(path));
  }
  shared_->wake();
}

void FSEventsWatcher::stop() {
  if (stopped_) return;
  stopped_ = true;
  shared_->live.store(false);
  shared_->wake();
  reader_.join();
  // Frees the watches now: a stream restarted next needs the room.
  ::close(std::exchange(shared_->inotify_fd, -1));
}

}  // namespace ferrow::app
