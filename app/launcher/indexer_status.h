// What the launcher reads of the indexer for its status line: whether it
// has started (it does once the welcome is finished), whether the user
// paused indexing, how many files wait for their contents and the index's
// storage trouble; and the two things it asks of it: to hear of storage
// trouble a search met, and to rebuild a damaged index. The indexer
// publishes its values on the main thread; the launcher only reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/published.h"
#include "app/shell/index_fault.h"

namespace ferrow::app {

class Indexer;

class IndexerStatus {
 public:
  // Runs on the main thread with none on success or the failure's message.
  using RebuildDone = std::function<void(std::optional<std::string> failure)>;

  virtual ~IndexerStatus() = default;
  virtual bool hasStarted() const = 0;
  virtual bool isPausedByUser() const = 0;
  virtual int64_t pendingContent() const = 0;
  virtual std::optional<IndexFault> indexFault() const = 0;
  // `changed` runs on the main thread after any of the values changed.
  [[nodiscard]] virtual Subscription observe(std::function<void()> changed) = 0;

  // A search met storage trouble of the index.
  virtual void noteIndexFault(IndexFault fault) = 0;
  // Empties the index (a damaged one is moved aside) and scans every
  // location again; `done` comes once the scan is queued.
  virtual void rebuildIndex(RebuildDone done) = 0;
};

// A status whose values its owner sets on the main thread: a bridge from
// whatever publishes them. It records what is asked of it.
class PublishedIndexerStatus final : public IndexerStatus {
 public:
  bool hasStarted() const override { return started_.get(); }
  bool isPausedByUser() const override { return paused_.get(); }
  int64_t pendingContent() const override { return pending_.get(); }
  std::optional<IndexFault> indexFault() const override { return fault_.get(); }
  [[nodiscard]] Subscription observe(std::function<void()> changed) override;
  void noteIndexFault(IndexFault fault) override { noted.push_back(fault); }
  void rebuildIndex(RebuildDone done) override { rebuilds.push_back(std::move(done)); }

  void setStarted(bool started) { started_.set(started); }
  void setPausedByUser(bool paused) { paused_.set(paused); }
  void setPendingContent(int64_t pending) { pending_.set(pending); }
  void setIndexFault(std::optional<IndexFault> fault) { fault_.set(fault); }

  std::vector<IndexFault> noted;
  std::vector<RebuildDone> rebuilds;

 private:
  Published<bool> started_{true};  // a bridge's indexer runs unless told otherwise
  Published<bool> paused_;
  Published<int64_t> pending_;
  Published<std::optional<IndexFault>> fault_;
};

// The Indexer's own published values, read through, and its operations;
// the Indexer must outlive it.
class IndexerStatusOf final : public IndexerStatus {
 public:
  explicit IndexerStatusOf(Indexer& indexer) : indexer_(indexer) {}
  bool hasStarted() const override;
  bool isPausedByUser() const override;
  int64_t pendingContent() const override;
  std::optional<IndexFault> indexFault() const override;
  [[nodiscard]] Subscription observe(std::function<void()> changed) override;
  void noteIndexFault(IndexFault fault) override;
  void rebuildIndex(RebuildDone done) override;

 private:
  Indexer& indexer_;
};

}  // namespace ferrow::app
