/*
 * Joins the indexer's separate published values into one change callback and forwards the
 * launcher's reads and requests to the Indexer. Both observe() methods go through observeAny,
 * which discards the new value, so a listener reads the getters again.
 */
#include "app/launcher/indexer_status.h"

#include <memory>

#include "app/indexing/indexer.h"

namespace ferrow::app {
namespace {

// `changed` runs on a change of any of the values until the Subscription
// goes; each of `observe` takes an observer of one value.
template <class... Observe>
Subscription observeAny(std::function<void()> changed, Observe... observe) {
  // Several observers call the one callback, so they share it rather than each holding a copy.
  auto shared = std::make_shared<std::function<void()>>(std::move(changed));
  auto subscriptions = std::make_shared<std::vector<Subscription>>();
  (subscriptions->push_back(observe([shared](const auto&) { (*shared)(); })), ...);
  // The returned Subscription keeps the list alive, and clearing it ends all the inner
  // subscriptions together.
  return Subscription([subscriptions] { subscriptions->clear(); });
}

}  // namespace

Subscription PublishedIndexerStatus::observe(std::function<void()> changed) {
  // A value added to the status needs its own line here, or its changes go unnoticed.
  return observeAny(
      std::move(changed), [this](auto f) { return started_.observe(std::move(f)); },
      [this](auto f) { return paused_.observe(std::move(f)); },
      [this](auto f) { return pending_.observe(std::move(f)); },
      [this](auto f) { return fault_.observe(std::move(f)); });
}

bool IndexerStatusOf::hasStarted() const { return indexer_.hasStarted(); }

bool IndexerStatusOf::isPausedByUser() const { return indexer_.isPausedByUser(); }

int64_t IndexerStatusOf::pendingContent() const { return indexer_.pendingContent(); }

std::optional<IndexFault> IndexerStatusOf::indexFault() const { return indexer_.indexFault(); }

Subscription IndexerStatusOf::observe(std::function<void()> changed) {
  return observeAny(
      std::move(changed), [this](auto f) { return indexer_.observeHasStarted(std::move(f)); },
      [this](auto f) { return indexer_.observeIsPausedByUser(std::move(f)); },
      [this](auto f) { return indexer_.observePendingContent(std::move(f)); },
      [this](auto f) { return indexer_.observeIndexFault(std::move(f)); });
}

void IndexerStatusOf::noteIndexFault(IndexFault fault) { indexer_.noteIndexFault(fault); }

void IndexerStatusOf::rebuildIndex(RebuildDone done) {
  // Turns the result into the form RebuildDone expects: success drops the WipeResult and passes
  // none, failure passes its description.
  indexer_.rebuild([done = std::move(done)](CoreResult<WipeResult> wiped) {
    done(wiped ? std::nullopt : std::optional(description(wiped.error())));
  });
}

}  // namespace ferrow::app
