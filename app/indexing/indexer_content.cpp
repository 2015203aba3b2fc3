// The Indexer's content loop: one pending step at most; each step gives way
// to the user's pause, heat, battery (when asked) and recent input (when
// asked) before it asks the engine for one batch of document texts.
#include <QLocale>

#include "app/indexing/indexer_work.h"

namespace ferrow::app {

namespace {

constexpr uint32_t kBatchFiles = 50;
constexpr uint32_t kBudgetMs = 200;
constexpr double kIdleSeconds = 30;  // input less than this long ago: not idle

}  // namespace

void Indexer::Work::scheduleLoop(Nanos after) {
  // A sooner request is dropped too: the step already waiting stands. While
  // storage trouble holds, the retry takes the next step.
  if (loopScheduled || closed || holding()) return;
  // One batch at a time: the request waits for the answer.
  if (batchRunning) {
    stepWanted = true;
    return;
  }
  loopScheduled = true;
  loopTask = postAfter(after, [](Work& w) { w.contentStep(); });
}

void Indexer::Work::contentStep() {
  loopScheduled = false;
  if (userPaused || holding()) return;
  if (p.thermal->state() >= ThermalState::kSerious) {
    publishStatus(localized("Content indexing paused: the computer is hot"));
    return scheduleLoop(opt.delays.heat);
  }
  if (settings.powerAdapterOnly && p.power->onBattery()) {
    publishStatus(localized("Content indexing paused on battery"));
    return scheduleLoop(opt.delays.battery);
  }
  if (settings.idleOnly) {
    // Unknown (no display, Wayland) counts as idle.
    const auto since_input = p.idle->secondsSinceInput();
    if (since_input && *since_input < kIdleSeconds) {
      publishStatus(localized("Content indexing waits until the computer is idle"));
      return scheduleLoop(opt.delays.idle);
    }
  }
  runContentBatch();
}

void Indexer::Work::runContentBatch() {
  batchRunning = true;
  p.contentWorker->post([self = shared_from_this(), epoch = loopEpoch] {
    if (self->closed) return;
    std::string reply = self->core->takeReply(self->core->api().fw_index_content(self->core->engine(), kBatchFiles, kBudgetMs));
    self->post([reply = std::move(reply), epoch](Work& w) { w.contentBatchReturned(reply, epoch); });
  });
}

void Indexer::Work::contentBatchReturned(const std::string& reply, uint64_t epoch) {
  batchRunning = false;
  const bool wanted = std::exchange(stepWanted, false);
  // Paused or wiped meanwhile: the answer no longer says what to do or show.
  if (epoch == loopEpoch && !userPaused) contentBatchDone(reply);
  if (wanted) scheduleLoop(Nanos::zero());  // dropped when a step already waits
}

// A full disk or an unwritable index is no file's fault: the files stay
// pending and the loop waits on the back-off (a damaged index stops it);
// any other failure is tried again later with the status left as it was.
void Indexer::Work::contentBatchDone(const std::string& reply) {
  auto batch = Core::decode<ContentBatchResult>(reply);
  if (!batch) {
    if (app::indexFault(batch.error())) return failedOn(batch.error());
    return scheduleLoop(opt.delays.afterError);
  }
  succeeded();
  const int64_t remaining = batch->remaining.value_or(0);
  publishPending(remaining);
  if (remaining <= 0) return publishStatus(QString());
  publishStatus(localized("Indexing contents: %1 remaining").arg(QLocale().toString(qlonglong(remaining))));
  scheduleLoop(opt.delays.nextBatch);
}

}  // namespace ferrow::app
