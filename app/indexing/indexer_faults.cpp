// The Indexer's failed work and the index's storage trouble: the hold while
// its disk is full or it cannot be written, the retry on a back-off, the
// stop on a damaged file, and what is published of them.
#include <utility>

#include "app/indexing/indexer_work.h"
#include "app/shell/index_fault.h"

namespace ferrow::app {

void Indexer::Work::failedOn(const CoreFailure& failure) {
  const std::optional<IndexFault> f = app::indexFault(failure);
  if (f == IndexFault::kDamaged) return becomeDamaged();
  if (f) {
    fault = f;
    // The retry takes the next content step; none waits meanwhile.
    loopTask.cancel();
    loopScheduled = false;
    publishFault();
  }
  armRetry();
}

// A damaged file only gets worse with every write: nothing more is tried
// until a wipe moves it aside.
void Indexer::Work::becomeDamaged() {
  fault = IndexFault::kDamaged;
  retryTask.cancel();
  retryScheduled = false;
  loopTask.cancel();
  loopScheduled = false;
  publishFault();
}

// The back-off ends once nothing failed is owed: a content batch that went
// through says nothing of a scan that keeps failing.
void Indexer::Work::succeeded() {
  if (!scanOwed && owedPaths.empty()) backoff.reset();
  if (fault == IndexFault::kDamaged) return;
  fault.reset();
  if (shownFault) publishFault();
}

void Indexer::Work::armRetry() {
  if (retryScheduled || closed || fault == IndexFault::kDamaged) return;
  retryScheduled = true;
  retryTask = postAfter(backoff.next(), [](Work& w) {
    w.retryScheduled = false;
    if (!w.userPaused) w.tryOwedAgain(/*resuming=*/false);  // paused: resuming tries
  });
}

void Indexer::Work::tryOwedAgain(bool resuming) {
  retryTask.cancel();
  retryScheduled = false;
  if (fault == IndexFault::kDamaged) return;
  // Lifted quietly: what is shown changes only with the next answer.
  const bool held = std::exchange(fault, std::nullopt).has_value();
  payOwed();
  // The content loop waits only on a hold (or a pause) to be lifted.
  if (!holding() && (held || resuming)) scheduleLoop(Nanos::zero());
}

void Indexer::Work::publishFault() {
  shownFault = fault;
  const QString status = fault ? indexFaultText(*fault) : baseStatus;
  onMain([f = fault, status](Shown& s) {
    s.indexFault.set(f);
    s.statusText.set(status);
  });
}

void Indexer::Work::publishScanFailure(QString message) {
  onMain([message = std::move(message)](Shown& s) { s.scanFailure.set(message); });
}

// The wipe started the index anew (a new loop epoch): nothing of the old
// file's trouble holds.
void Indexer::Work::clearTrouble() {
  onMain([n = loopEpoch](Shown& s) { s.wipes = n; });
  retryTask.cancel();
  retryScheduled = false;
  backoff.reset();
  fault.reset();
  publishFault();
  publishScanFailure(QString());
}

}  // namespace ferrow::app
