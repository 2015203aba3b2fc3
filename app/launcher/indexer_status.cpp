#include "app/launcher/indexer_status.h"

#include <memory>

namespace ferrow::app {

Subscription PublishedIndexerStatus::observe(std::function<void()> changed) {
  auto shared = std::make_shared<std::function<void()>>(std::move(changed));
  auto paused = std::make_shared<Subscription>(paused_.observe([shared](const bool&) { (*shared)(); }));
  auto pending = std::make_shared<Subscription>(pending_.observe([shared](const int64_t&) { (*shared)(); }));
  return Subscription([paused, pending] {
    paused->reset();
    pending->reset();
  });
}

}  // namespace ferrow::app
