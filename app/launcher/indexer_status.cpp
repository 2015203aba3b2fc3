#include "app/launcher/indexer_status.h"

#include <memory>

#include "app/indexing/indexer.h"

namespace ferrow::app {
namespace {

// `changed` runs on a change of any value until the Subscription goes.
template <class ObserveStarted, class ObservePaused, class ObservePending>
Subscription observeAny(std::function<void()> changed, ObserveStarted started, ObservePaused paused,
                        ObservePending pending) {
  auto shared = std::make_shared<std::function<void()>>(std::move(changed));
  auto a = std::make_shared<Subscription>(started([shared](const bool&) { (*shared)(); }));
  auto b = std::make_shared<Subscription>(paused([shared](const bool&) { (*shared)(); }));
  auto c = std::make_shared<Subscription>(pending([shared](const int64_t&) { (*shared)(); }));
  return Subscription([a, b, c] {
    a->reset();
    b->reset();
    c->reset();
  });
}

}  // namespace

Subscription PublishedIndexerStatus::observe(std::function<void()> changed) {
  return observeAny(
      std::move(changed), [this](auto f) { return started_.observe(std::move(f)); },
      [this](auto f) { return paused_.observe(std::move(f)); }, [this](auto f) { return pending_.observe(std::move(f)); });
}

bool IndexerStatusOf::hasStarted() const { return indexer_.hasStarted(); }

bool IndexerStatusOf::isPausedByUser() const { return indexer_.isPausedByUser(); }

int64_t IndexerStatusOf::pendingContent() const { return indexer_.pendingContent(); }

Subscription IndexerStatusOf::observe(std::function<void()> changed) {
  return observeAny(
      std::move(changed), [this](auto f) { return indexer_.observeHasStarted(std::move(f)); },
      [this](auto f) { return indexer_.observeIsPausedByUser(std::move(f)); },
      [this](auto f) { return indexer_.observePendingContent(std::move(f)); });
}

}  // namespace ferrow::app
