// The indexing coordinator: decides when the engine scans, applies change
// batches, indexes document contents and changes its configuration.
//
// Threads. Every public operation is called on the main thread and, but for
// shutdown(), only hands its work to the Indexer's serial queue, where all
// its state lives and every engine call is made but two: shutdown's cancel,
// and the content batch, which runs on a worker of its own so that a change
// batch never waits behind a document being read (the engine holds no lock
// while it reads one). The worker touches no state: it calls the engine and
// hands the answer back to the queue, where the loop decides what follows.
// At most one content batch is out at a time. The published values are
// written on the main thread, through posted tasks, and only when they
// change.
//
// Lifecycle. Nothing scans, watches or indexes contents before start(),
// except a rebuild and resuming from a pause (one content step). A wipe
// returns to that state until a rebuild. shutdown() ends all of it: every
// queued or delayed task is dropped, the streams stop and the queue's
// thread is joined before the Core may close.
//
// Work the engine refused while paused is not lost: a full scan answered
// paused or cancelled, and the paths of a batch answered so or with an
// error, stay owed and go to the engine on resume (paths also ahead of the
// next batch); more than 10,000 owed paths become one owed full scan.
//
// Failed work is tried again on a back-off (2 s, doubling, at most 60 s)
// until it succeeds: a full scan that failed (it is recorded as complete
// only once one runs to the end) and the paths of a failed batch. Storage
// trouble of the index itself is never a file's fault: while its disk is
// full or it cannot be written, nothing else is sent (new paths join the
// owed ones, the content loop stops) and one retry at a time tries the owed
// work and a content step, until a call succeeds and the normal pace
// resumes. A damaged index, met by any call (the launcher's searches and
// the statistics report theirs through noteIndexFault), stops indexing
// until a wipe or rebuild, which moves the file aside. No timer runs while
// nothing is owed.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/event_ids.h"
#include "app/platform/event_stream.h"
#include "app/platform/executor.h"
#include "app/platform/idle_source.h"
#include "app/platform/power_source.h"
#include "app/platform/published.h"
#include "app/platform/thermal_source.h"
#include "app/shell/core.h"
#include "app/shell/settings_snapshot.h"

namespace ferrow::app {

class Indexer {
 public:
  // What the Indexer runs on. Tests give manual executors and fakes; the
  // system's own are made by createForSystem(). Everything must outlive the
  // Indexer's queue.
  struct Platform {
    Executor* queue = nullptr;  // serial
    // Drops the queue's delayed tasks, lets the queued ones run and joins
    // its thread, waiting at most the given time; true when it stopped.
    std::function<bool(Nanos)> stopQueue;
    Executor* contentWorker = nullptr;  // serial; content batches only
    std::function<bool(Nanos)> stopContentWorker;  // as stopQueue
    Executor* main = nullptr;
    EventStreamFactory* streams = nullptr;
    ThermalSource* thermal = nullptr;
    PowerSource* power = nullptr;
    IdleSource* idle = nullptr;
    EventIds* ids = nullptr;  // the current event id
    std::function<std::chrono::system_clock::time_point()> wallClock;
  };

  // The content loop's waits.
  struct LoopDelays {
    Nanos nextBatch = std::chrono::milliseconds(50);  // while files remain
    Nanos afterError = std::chrono::seconds(30);
    Nanos heat = std::chrono::seconds(60);     // serious or critical
    Nanos battery = std::chrono::seconds(60);  // with the power-adapter switch
    Nanos idle = std::chrono::seconds(10);     // input under 30 s ago, with the idle switch
    // Failed work and storage trouble: the first wait, doubled per failure.
    Nanos retryFirst = std::chrono::seconds(2);
    Nanos retryLongest = std::chrono::seconds(60);
  };

  struct Options {
    std::string supportDir;             // the folder of the index; never watched
    std::vector<std::string> appRoots;  // the application folders
    Nanos latency = std::chrono::seconds(1);
    Nanos shutdownTimeout = std::chrono::seconds(5);
    LoopDelays delays;
  };

  // Runs on the main thread with the wipe's answer or its failure.
  using Completion = std::function<void(CoreResult<WipeResult>)>;

  // Starts nothing.
  Indexer(std::shared_ptr<Core> core, SettingsSnapshot settings, Platform platform, Options options);
  // On the system's queue and content worker (nice +10, lowest I/O
  // priority, which the PDF readers they start inherit), main thread,
  // inotify streams, sysfs readers and X idle time; the support folder is
  // that of Core::defaultDBPath() and the application folders those of the
  // engine's catalogue. Call on the main thread after the application object.
  static std::unique_ptr<Indexer> createForSystem(std::shared_ptr<Core> core, SettingsSnapshot settings);
  // Shuts down when that has not happened yet.
  ~Indexer();
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  void start();
  // Cancels the engine's indexing at once (a PDF being read has its reader
  // killed), drops every queued and delayed task, stops both streams and
  // joins the threads of the queue and the content worker, waiting at most
  // Options::shutdownTimeout for both. True when both stopped: only then may
  // the Core be closed. Idempotent; the first answer stands.
  bool shutdown();
  void settingsChanged(SettingsSnapshot snapshot);
  void setPaused(bool paused);
  // Empties the index (a damaged one is moved aside for a new one, and the
  // answer names where); `completion` runs on the main thread. The streams
  // and the content loop stop until rebuild(). Success ends any storage
  // trouble.
  void wipe(Completion completion);
  // wipe(), then a fresh full scan, the streams and the content loop;
  // `completion` is told once the rebuild is queued.
  void rebuild(Completion completion);
  // From the volume watcher: a volume at `path` was mounted (online) or
  // unmounted; `include` says whether it is to be indexed.
  void volumeChanged(std::string path, bool online, bool include);
  // From the volume watcher, after its verdicts on the same change: file
  // systems (drives, tmpfs, bind mounts, loop devices...) were mounted or
  // unmounted at these folders. One over a root or above one, or inside a
  // root, is read again and watched anew; not an indexed volume (its
  // verdict did that), nor a drive inside a root that the verdicts leave
  // out. Such drives are also left out of scans and batches, as excluded
  // paths of the engine's configuration (never of the user's settings).
  void mountsChanged(std::vector<std::string> points);
  // A storage fault another caller met (a search, the statistics). Only
  // kDamaged counts: indexing stops as when its own calls meet it. A report
  // made before the last successful wipe has finished is about the old file
  // and is ignored.
  void noteIndexFault(IndexFault fault);

  // The published values; main thread only. Each observe tells `observer`
  // of every change until the Subscription goes.
  bool hasStarted() const;  // start() was called
  QString statusText() const;
  int64_t pendingContent() const;  // files whose contents still wait
  bool isPausedByUser() const;
  // Set for good once a system limit leaves folders unwatched.
  QString watchWarning() const;
  // The index's storage trouble: none, a full disk or an I/O error (both end
  // when a call succeeds), or damage (ends with a wipe).
  std::optional<IndexFault> indexFault() const;
  // Why the last full scan did not complete (the failure's message); empty
  // once one completes, or when none failed.
  QString scanFailure() const;
  [[nodiscard]] Subscription observeHasStarted(Published<bool>::Observer observer);
  [[nodiscard]] Subscription observeStatusText(Published<QString>::Observer observer);
  [[nodiscard]] Subscription observePendingContent(Published<int64_t>::Observer observer);
  [[nodiscard]] Subscription observeIsPausedByUser(Published<bool>::Observer observer);
  [[nodiscard]] Subscription observeWatchWarning(Published<QString>::Observer observer);
  [[nodiscard]] Subscription observeIndexFault(Published<std::optional<IndexFault>>::Observer observer);
  [[nodiscard]] Subscription observeScanFailure(Published<QString>::Observer observer);
  // `changed` runs on the main thread after each refresh of the engine's
  // application catalogue (at start, and after the application folders
  // changed), until the Subscription goes.
  [[nodiscard]] Subscription observeCatalogue(std::function<void()> changed);

  struct Shown;
  struct Work;

 private:
  std::shared_ptr<Shown> shown_;
  std::shared_ptr<Work> work_;
  std::optional<bool> stopped_;  // shutdown()'s answer
};

}  // namespace ferrow::app
