// Ids of file-system change events. This system keeps no journal of changes,
// so the ids are made here: one counter for the whole process, which starts
// at the wall clock in microseconds (so a later run continues above the ids
// an earlier run stored) and counts one per event. Ids are never 0, never go
// down and stop growing at the largest value rather than wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ferrow::app {

class EventIds {
 public:
  using WallMicros = std::function<uint64_t()>;

  // `wall` gives the wall clock in microseconds since 1970; read once, on
  // first use.
  explicit EventIds(WallMicros wall);

  // The counter the whole process shares (stands for the system's own).
  static EventIds& process();

  // The id of the latest event, or the starting point when none happened.
  uint64_t current();
  // A new id, one above the last.
  uint64_t next();
  // Makes every later id larger than `since` (a stream resumed from it).
  void passed(uint64_t since);

 private:
  uint64_t ensureStarted();

  WallMicros wall_;
  std::atomic<uint64_t> value_{0};  // 0 until first use
};

}  // namespace ferrow::app
