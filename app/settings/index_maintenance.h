// What the settings window asks of the indexer: deleting the index, and
// rebuilding it. Main thread.
#pragma once

#include <functional>

#include "app/shell/core.h"

namespace ferrow::app {

class IndexMaintenance {
 public:
  // Runs later, on the main thread, with the wipe's answer (where a damaged
  // file was moved aside, if it was) or the failure.
  using Completion = std::function<void(CoreResult<WipeResult> wiped)>;

  virtual ~IndexMaintenance() = default;
  // Both return at once; the work is queued behind what the indexer is doing.
  // Empties the index; a damaged one is moved aside and a new one made.
  virtual void wipe(Completion completion) = 0;
  // Empties the index and queues a full scan of every location; the
  // completion comes once the scan is queued, not when it ends.
  virtual void rebuild(Completion completion) = 0;
};

}  // namespace ferrow::app
