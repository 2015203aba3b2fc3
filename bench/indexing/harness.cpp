/*
 * Runs an Indexer on real application parts: the BenchIndexer constructor opens the index, builds
 * the queues and system sources, and hands the Indexer plain pointers to them. Event batches pass
 * through CountingStreams, which tallies and forwards them; settle() reads that tally together
 * with the engine's stats to tell when indexing has gone quiet. Work for the main thread collects
 * in DrainedExecutor until the caller drains it. The caller also starts the Indexer, which
 * construction leaves idle.
 */
#include "harness.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/shell/settings_snapshot.h"

namespace ferrow::bench {

namespace sf = app::stream_flags;

namespace {

std::string g_report_path;

app::SettingsSnapshot snapshot_of(const BenchSettings& s) {
  app::SettingsSnapshot snap;
  snap.roots = s.roots;
  snap.includeHidden = s.includeHidden;
  snap.cpuTarget = s.cpuTarget;
  return snap;
}

}  // namespace

void DrainedExecutor::post(app::Task task) {
  std::lock_guard lock(mu_);
  tasks_.emplace_back(app::SteadyTime::min(), std::move(task));
}

app::DelayedTask DrainedExecutor::postAfter(app::Nanos delay, app::Task task) {
  auto [handle, wrapped] = app::DelayedTask::wrap(std::move(task));
  std::lock_guard lock(mu_);
  tasks_.emplace_back(now() + delay, std::move(wrapped));
  return handle;
}

// Repeats until a pass finds nothing due, so work posted by a running task is run in the same
// call; tasks due later stay queued. Due tasks run in the order they were added, not by due time:
// a 50 ms task added before a 10 ms one goes first when both are due.
void DrainedExecutor::drain() {
  for (;;) {
    std::vector<app::Task> due;
    {
      std::lock_guard lock(mu_);
      const auto at = now();
      for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->first <= at) {
          due.push_back(std::move(it->second));
          it = tasks_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (due.empty()) return;
    // The lock is released by now, because a task may call post(), which takes the same
    // non-recursive mutex.
    for (auto& task : due) task();
  }
}

app::OpenedStream CountingStreams::open(app::StreamOptions options, app::StreamHandler handler) {
  auto on_limit = std::move(options.onLimit);
  options.onLimit = [this, on_limit](std::string text) {
    counts_.limits++;
    if (on_limit) on_limit(std::move(text));
  };
  return real_.open(std::move(options), [this, handler](std::vector<StreamEvent> batch) {
    counts_.batches++;
    counts_.events += static_cast<int64_t>(batch.size());
    // Flags are gathered over the whole batch, so three overflowed events in one batch add 1 to
    // overflows, not 3.
    bool overflow = false, collapsed = false;
    for (const auto& e : batch) {
      overflow |= (e.flags & sf::kKernelDropped) != 0;
      collapsed |= (e.flags & sf::kUserDropped) != 0;
    }
    counts_.overflows += overflow;
    counts_.collapsed += collapsed;
    handler(std::move(batch));
  });
}

BenchIndexer::BenchIndexer(const std::string& work, const BenchSettings& settings, app::EngineApi& api)
    : settings_(settings) {
  const std::string index_dir = work + "/index";
  std::filesystem::create_directories(index_dir);
  core_ = app::Core::open(index_dir + "/index.sqlite", api);
  if (!core_) throw std::runtime_error("cannot open the index in " + index_dir);
  queue_ = std::make_unique<app::SerialQueue>("ferrow-indexer", app::QueuePriority{.nice = 10, .lowest_io = true});
  worker_ = std::make_unique<app::SerialQueue>("ferrow-content", app::QueuePriority{.nice = 10, .lowest_io = true});
  thermal_ = std::make_unique<app::SysfsThermalSource>();
  power_ = std::make_unique<app::SysfsPowerSource>();
  idle_ = std::make_unique<app::XScreenSaverIdle>();
  app::Indexer::Platform p;
  p.queue = queue_.get();
  p.stopQueue = [queue = queue_.get()](app::Nanos t) { return queue->shutdown(t); };
  p.contentWorker = worker_.get();
  p.stopContentWorker = [worker = worker_.get()](app::Nanos t) { return worker->shutdown(t); };
  p.main = &main_;
  p.streams = &streams_;
  p.thermal = thermal_.get();
  p.power = power_.get();
  p.idle = idle_.get();
  p.ids = &app::EventIds::process();
  p.wallClock = [] { return std::chrono::system_clock::now(); };
  app::Indexer::Options o;
  o.supportDir = index_dir;
  indexer_ = std::make_unique<app::Indexer>(core_, snapshot_of(settings), p, o);
}

// The Indexer goes first, while the queues, streams and sources it points to still exist; those
// are destroyed after this body.
BenchIndexer::~BenchIndexer() {
  indexer_->shutdown();
  indexer_.reset();
  core_.reset();
}

void BenchIndexer::setCpuTarget(int percent) {
  settings_.cpuTarget = percent;
  // The whole of settings_ is sent, so an earlier change of includeHidden is kept.
  indexer_->settingsChanged(snapshot_of(settings_));
}

void BenchIndexer::setIncludeHidden(bool include) {
  settings_.includeHidden = include;
  indexer_->settingsChanged(snapshot_of(settings_));
}

bool BenchIndexer::named(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  auto found = core_->searchNames(name, 20, 0);
  if (!found || !found->results) return false;
  for (const auto& r : *found->results) {
    // Other folders can hold the same file name, so only the full path counts.
    if (r.path == path) return true;
  }
  return false;
}

app::CoreStats BenchIndexer::stats() {
  auto s = app::Core::decode<app::CoreStats>(core_->takeReply(core_->api().fw_stats(core_->engine())));
  return s ? *s : app::CoreStats{};
}

bool BenchIndexer::settle(std::chrono::seconds timeout) {
  // Quiet for two seconds: no scan or batch running, nothing pending, and
  // neither the entries nor the batches delivered changing. (The streams
  // watch before the first scan, so no batch need follow it.)
  std::optional<std::pair<int64_t, int64_t>> seen;
  auto since = std::chrono::steady_clock::now();
  return eventually(
      [&] {
        const auto s = stats();
        // An index with no entries is not done: before the first scan begins, nothing may be
        // running or pending either.
        const bool done = !s.scanInProgress && s.files + s.dirs > 0 && s.contentPending == 0;
        const auto now = std::chrono::steady_clock::now();
        const std::pair<int64_t, int64_t> signature{s.files + s.dirs, counts_.batches.load()};
        // An empty seen equals no signature, so the first done poll only starts the clock. If a
        // batch arrives 1.5 s into the quiet, the count differs, since restarts, and true comes
        // 3.5 s after the first start at the earliest.
        if (!done || signature != seen) {
          seen = done ? std::optional(signature) : std::nullopt;
          since = now;
          return false;
        }
        return now - since >= std::chrono::seconds(2);
      },
      timeout);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // Checked only after done() has failed, so done() runs at least once and a success found late
    // still returns true.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void report_to(const std::string& path) { g_report_path = path; }

void report(const std::string& json) {
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
  if (!g_report_path.empty()) std::ofstream(g_report_path, std::ios::app) << json << "\n";
}

}  // namespace ferrow::bench
