// The indexer's published pause flag and pending count, set by the test.
#pragma once

#include <memory>

#include "app/launcher/indexer_status.h"

namespace ferrow::app::testing {

class FakeIndexerStatus final : public IndexerStatus {
 public:
  bool isPausedByUser() const override { return paused_.get(); }
  int64_t pendingContent() const override { return pending_.get(); }
  // One callback serves both values: it sits behind a shared pointer that the two observers hold,
  // and a change of either runs it without saying which one changed.
  [[nodiscard]] Subscription observe(std::function<void()> changed) override {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto a = paused_.observe([shared](const bool&) { (*shared)(); });
    auto b = pending_.observe([shared](const int64_t&) { (*shared)(); });
    // The closure owns both inner subscriptions, so they last as long as it does and end together.
    // Shared pointers keep it copyable, as a std::function would require.
    return Subscription([a = std::make_shared<Subscription>(std::move(a)),
                         b = std::make_shared<Subscription>(std::move(b))] {
      a->reset();
      b->reset();
    });
  }

  void setPaused(bool paused) { paused_.set(paused); }
  void setPending(int64_t pending) { pending_.set(pending); }

 private:
  Published<bool> paused_;
  Published<int64_t> pending_;
};

}  // namespace ferrow::app::testing
