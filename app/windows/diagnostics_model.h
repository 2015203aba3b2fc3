// The live figures behind the diagnostics window: the index statistics the
// engine reports, and this process's memory and CPU use. Sampling runs from
// start() to stop(): one sample at once, then one every 2 seconds, so it
// costs nothing while the window is closed.
//
// Thread affinity: the main thread for every member and every write of a
// published value. Only the engine call (fw_stats, its reply and decoding)
// runs on `pool`; it holds the Core by shared ownership, and its answer comes
// back as a task posted to `main`, which a model that is gone ignores. Each
// answer is published when it arrives, also after stop(): a fetch under way
// when the window closes still lands. A sample taken while the last fetch is
// still under way asks for no other: on a large index one call can outlast
// the interval, and the calls must not pile up behind it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/executor.h"
#include "app/platform/process_usage.h"
#include "app/platform/published.h"
#include "app/shell/core.h"

namespace ferrow::app {

// What the diagnostics window shows of the indexer; its owner keeps both
// current on the main thread.
struct IndexerLines {
  Published<std::string> status;       // the indexer's status line
  Published<std::string> scanFailure;  // why the last full scan is incomplete; empty: it is not
};

class DiagnosticsModel {
 public:
  static constexpr Nanos kInterval = std::chrono::seconds(2);

  // `main` runs the timer and receives the answers; `pool` runs the engine
  // call. Both executors and `usage` must outlive the model, and `main` the
  // fetches still under way.
  DiagnosticsModel(std::shared_ptr<Core> core, Executor& main, Executor& pool, const ProcessUsage& usage);
  ~DiagnosticsModel();
  DiagnosticsModel(const DiagnosticsModel&) = delete;
  DiagnosticsModel& operator=(const DiagnosticsModel&) = delete;

  // Published for views; written by the model only.
  Published<std::optional<CoreStats>> stats;   // the last reply that decoded; none before
  Published<std::optional<std::string>> error;  // the last failure's text; cleared by a success
  Published<uint64_t> memoryBytes{0};           // at the last sample
  Published<double> cpuPercent{0.0};            // of one core, over the last interval; may pass 100

  // Takes fresh baselines, samples at once and (re)starts the one timer: a
  // second start() never leaves two.
  void start();
  // Stops the timer; the figures stay as last published.
  void stop();
  bool sampling() const { return timer_.pending(); }

  // Installed by the owner, main thread: a statistics call met storage
  // trouble of the index (the indexer is told).
  std::function<void(IndexFault fault)> onIndexFault;

 private:
  void refresh();
  void scheduleTick();
  void fetchStats();
  void publish(CoreResult<CoreStats> result);

  std::shared_ptr<Core> core_;
  Executor& main_;
  Executor& pool_;
  const ProcessUsage& usage_;
  DelayedTask timer_;
  double lastCpuSeconds_ = 0;
  double lastUptimeSeconds_ = 0;
  bool fetching_ = false;  // a fetch is posted and its answer not yet back
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // tasks hold it weakly
};

}  // namespace ferrow::app
