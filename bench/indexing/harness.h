// The Indexer as the application runs it (its serial queue, inotify streams
// and the real engine), with a main-thread executor the benchmark drains
// itself and a count of the batches the streams deliver.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/indexing/fsevents_watcher.h"
#include "app/indexing/indexer.h"
#include "app/platform/serial_queue.h"
#include <mutex>

namespace ferrow::bench {

using app::StreamEvent;

// What the streams delivered: batches, and those carrying a kernel queue
// overflow or collapsed for too many paths.
struct StreamCounts {
  std::atomic<int64_t> batches{0};
  std::atomic<int64_t> events{0};
  std::atomic<int64_t> overflows{0};
  std::atomic<int64_t> collapsed{0};
  std::atomic<int64_t> limits{0};
};

class CountingStreams final : public app::EventStreamFactory {
 public:
  explicit CountingStreams(StreamCounts& counts) : counts_(counts) {}
  app::OpenedStream open(app::StreamOptions options, app::StreamHandler handler) override;

 private:
  StreamCounts& counts_;
  app::FSEventsWatcherFactory real_;
};

struct BenchSettings {
  std::vector<std::string> roots;
  int cpuTarget = 10;
  bool includeHidden = false;
};

// The main thread of the benchmark: tasks wait until drain() runs them.
class DrainedExecutor final : public app::Executor {
 public:
  void post(app::Task task) override;
  app::DelayedTask postAfter(app::Nanos delay, app::Task task) override;
  app::SteadyTime now() const override { return std::chrono::steady_clock::now(); }
  // Runs what was posted and what is due, on the calling thread.
  void drain();

 private:
  std::mutex mu_;
  std::vector<std::pair<app::SteadyTime, app::Task>> tasks_;  // guarded by mu_
};

class BenchIndexer {
 public:
  // An index in `work`/index, over the settings' roots, reached through
  // `api`. Not started.
  BenchIndexer(const std::string& work, const BenchSettings& settings, app::EngineApi& api = app::realEngineApi());
  ~BenchIndexer();

  app::Indexer& indexer() { return *indexer_; }
  app::Core& core() { return *core_; }
  StreamCounts& counts() { return counts_; }
  void setCpuTarget(int percent);
  void setIncludeHidden(bool include);
  // Runs what the Indexer posted to the main thread.
  void drainMain() { main_.drain(); }

  // Whether a name search for the file name of `path` finds `path`.
  bool named(const std::string& path);
  app::CoreStats stats();
  // Waits until the first scan is done and no content is pending; false
  // when `timeout` passes first.
  bool settle(std::chrono::seconds timeout);
  // The process's threads that belong to the Indexer (queue and streams).
  bool shutdown() { return indexer_->shutdown(); }

 private:
  BenchSettings settings_;
  StreamCounts counts_;
  CountingStreams streams_{counts_};
  DrainedExecutor main_;
  std::unique_ptr<app::SerialQueue> queue_;
  std::unique_ptr<app::SerialQueue> worker_;  // content batches
  std::unique_ptr<app::SysfsThermalSource> thermal_;
  std::unique_ptr<app::SysfsPowerSource> power_;
  std::unique_ptr<app::XScreenSaverIdle> idle_;
  std::shared_ptr<app::Core> core_;
  std::unique_ptr<app::Indexer> indexer_;
};

// Polls `done` every 10 ms until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// One JSON object per line on standard output (and in `path` when set).
void report(const std::string& json);
void report_to(const std::string& path);

}  // namespace ferrow::bench
