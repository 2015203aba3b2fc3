// What the launcher reads of the indexer for its status line: whether the
// user paused indexing and how many files wait for their contents. The
// indexer publishes both on the main thread; the launcher only reads them.
#pragma once

#include <cstdint>
#include <functional>

#include "app/platform/published.h"

namespace ferrow::app {

class IndexerStatus {
 public:
  virtual ~IndexerStatus() = default;
  virtual bool isPausedByUser() const = 0;
  virtual int64_t pendingContent() const = 0;
  // `changed` runs on the main thread after either value changed.
  [[nodiscard]] virtual Subscription observe(std::function<void()> changed) = 0;
};

}  // namespace ferrow::app
