// What the launcher reads of the indexer for its status line: whether it
// has started (it does once the welcome is finished), whether the user
// paused indexing and how many files wait for their contents. The indexer
// publishes them on the main thread; the launcher only reads them.
#pragma once

#include <cstdint>
#include <functional>

#include "app/platform/published.h"

namespace ferrow::app {

class Indexer;

class IndexerStatus {
 public:
  virtual ~IndexerStatus() = default;
  virtual bool hasStarted() const = 0;
  virtual bool isPausedByUser() const = 0;
  virtual int64_t pendingContent() const = 0;
  // `changed` runs on the main thread after any of the values changed.
  [[nodiscard]] virtual Subscription observe(std::function<void()> changed) = 0;
};

// A status whose values its owner sets on the main thread: a bridge from
// whatever publishes them.
class PublishedIndexerStatus final : public IndexerStatus {
 public:
  bool hasStarted() const override { return started_.get(); }
  bool isPausedByUser() const override { return paused_.get(); }
  int64_t pendingContent() const override { return pending_.get(); }
  [[nodiscard]] Subscription observe(std::function<void()> changed) override;

  void setStarted(bool started) { started_.set(started); }
  void setPausedByUser(bool paused) { paused_.set(paused); }
  void setPendingContent(int64_t pending) { pending_.set(pending); }

 private:
  Published<bool> started_{true};  // a bridge's indexer runs unless told otherwise
  Published<bool> paused_;
  Published<int64_t> pending_;
};

// The Indexer's own published values, read through; the Indexer must
// outlive it.
class IndexerStatusOf final : public IndexerStatus {
 public:
  explicit IndexerStatusOf(Indexer& indexer) : indexer_(indexer) {}
  bool hasStarted() const override;
  bool isPausedByUser() const override;
  int64_t pendingContent() const override;
  [[nodiscard]] Subscription observe(std::function<void()> changed) override;

 private:
  Indexer& indexer_;
};

}  // namespace ferrow::app
