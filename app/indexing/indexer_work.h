// The Indexer's queue side: its state and algorithms. Private to
// app/indexing/indexer*.cpp.
//
// Every task on the queue, and the content worker's, holds the Work and
// first checks `closed`, so after shutdown() nothing runs, not even a scan
// or content batch queued earlier (which would start with a clear cancel
// flag of its own). Tasks that outlive the Indexer (a queue or worker that
// did not stop in time) keep the Work, and with it the Core, alive until
// they end.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/indexing/indexer.h"
#include "app/indexing/retry_backoff.h"
#include "app/shell/localized.h"

namespace ferrow::app {

struct Indexer::Shown {
  Published<bool> hasStarted{false};
  Published<QString> statusText;
  Published<int64_t> pendingContent{0};
  Published<bool> isPausedByUser{false};
  Published<QString> watchWarning;
  Published<std::optional<IndexFault>> indexFault;
  Published<QString> scanFailure;
  uint64_t wipes = 0;  // the loop epoch (the successful wipes) the main thread has been told of
  // Counts the catalogue refreshes the engine took; only its changes matter.
  Published<uint64_t> catalogueRefreshes{0};
};

struct Indexer::Work : std::enable_shared_from_this<Indexer::Work> {
  // How the engine answered a scan or a batch.
  enum class Answer { kDone, kRefused, kFailed };  // refused: paused or cancelled
  struct Outcome {
    Answer answer = Answer::kDone;
    std::optional<CoreFailure> failure;  // with kFailed
  };

  Work(std::shared_ptr<Core> core, SettingsSnapshot settings, Platform platform, Options options,
       std::weak_ptr<Shown> shown);

  // Set once, before anything is queued.
  const std::shared_ptr<Core> core;
  const Platform p;
  const Options opt;
  const std::weak_ptr<Shown> shown;
  std::shared_ptr<void> owned;  // the system's platform objects, when the Indexer made them
  std::atomic<bool> closed{false};

  // ---- queue only ----------------------------------------------------------
  SettingsSnapshot settings;
  std::vector<std::string> volumeRoots;     // indexed volumes, in the order added
  std::vector<std::string> offlineVolumes;  // of those, the ones unmounted
  // Mounted volumes the verdicts leave out: neither walked nor watched
  // where they lie inside a root (told to the engine as excluded paths).
  std::vector<std::string> leftOutVolumes;
  bool started = false;
  bool userPaused = false;
  bool loopScheduled = false;
  DelayedTask loopTask;
  bool batchRunning = false;  // a content batch is out on p.contentWorker
  bool stepWanted = false;    // a step was asked for while it was out
  uint64_t loopEpoch = 0;     // a wipe begins a new one: older batches' answers are not acted on
  bool appRefreshPending = false;
  std::unique_ptr<EventStream> indexWatcher;
  std::unique_ptr<EventStream> appWatcher;
  std::vector<std::string> lastRules;  // fingerprint of the last rules scan
  bool scanOwed = false;
  std::vector<ChangedPath> owedPaths;
  // Storage trouble: set, nothing new goes to the engine (see holding()).
  std::optional<IndexFault> fault;
  std::optional<IndexFault> shownFault;  // as last published
  QString baseStatus;                    // the status to show when no fault
  RetryBackoff backoff{opt.delays.retryFirst, opt.delays.retryLongest};
  bool retryScheduled = false;
  DelayedTask retryTask;

  // Queues fn(*this) behind a check of `closed`.
  void post(std::function<void(Work&)> fn);
  DelayedTask postAfter(Nanos delay, std::function<void(Work&)> fn);
  void onMain(std::function<void(Shown&)> fn);

  // Lifecycle and configuration (indexer.cpp).
  void start();
  void settingsChanged(SettingsSnapshot snapshot);
  void setPaused(bool paused);
  CoreResult<WipeResult> wipe();
  void afterWipe();
  void rebuild();
  void volumeChanged(const std::string& path, bool online, bool include);
  void mountsChanged(const std::vector<std::string>& points);
  void configure();
  // The configuration sent to the engine: the settings' with the effective
  // roots, and the left-out volumes that are no root of their own excluded.
  std::string configJSON() const;
  // Notes a verdict's left-out volume; true when that changed the list.
  bool noteLeftOut(const std::string& path, bool online, bool include);
  bool leftOut(const std::string& point) const;
  std::vector<std::string> effectiveRoots() const;
  std::vector<std::string> watchedRoots() const;
  Answer runScan();
  Answer watchThenScan();
  void metaSet(const std::string& key, const std::string& value);
  void publishStatus(QString text);
  void publishPending(int64_t count);

  // Failed work and storage trouble (indexer_faults.cpp).
  bool holding() const { return fault.has_value(); }
  // A scan, batch or content step failed: storage trouble holds new work
  // (damage for good); anything but damage arms the retry.
  void failedOn(const CoreFailure& failure);
  void becomeDamaged();
  // A scan, batch or content step succeeded: trouble ends, the back-off too.
  void succeeded();
  void armRetry();
  // The retry, and resuming: lifts a hold (not damage) and tries what is
  // owed, then a content step when the loop was held or paused.
  void tryOwedAgain(bool resuming);
  void publishFault();
  void publishScanFailure(QString message);
  void clearTrouble();  // after a wipe

  // Streams, batches and the catalogue refresh (indexer_batches.cpp).
  // Streams over the roots and the application folders. With `replay` the
  // roots stream starts from the stored id (every root is read again);
  // without, from now, once its watches are placed: a full scan follows.
  void restartWatchers(bool replay);
  void stopWatchers();
  void handle(const std::vector<StreamEvent>& events);
  void sendPaths(std::vector<ChangedPath> paths);
  // Keeps a batch the engine did not take for later.
  void owe(std::vector<ChangedPath> batch);
  void payOwed();
  void scheduleAppRefresh();
  // Rebuilds the engine's application catalogue and, when it took, tells
  // the main thread.
  void refreshCatalogue();
  void limitReached(const std::string& limit);

  // The content loop (indexer_content.cpp). contentStep() decides whether a
  // batch runs now, contentBatchDone() what follows its answer.
  // runContentBatch() sends the batch to the content worker, whose answer
  // comes back through contentBatchReturned().
  void scheduleLoop(Nanos after);
  void contentStep();
  void runContentBatch();
  void contentBatchReturned(const std::string& reply, uint64_t epoch);
  void contentBatchDone(const std::string& reply);
};

// How a reply answered: an error (or no JSON), paused or cancelled, or done.
Indexer::Work::Outcome classify_reply(const std::string& reply);

}  // namespace ferrow::app
