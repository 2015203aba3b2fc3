// Pacing of background work towards a share of one CPU: after each batch the
// caller ticks, and the tick sleeps in proportion to the work done since the
// last sleep. Used by walks and by content indexing.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace ferrow::db {

struct Throttle {
  // percent is bounded to 1..100 (0 gives 1). The clock must outlive the throttle.
  explicit Throttle(uint32_t percent, const platform::Clock& clock = platform::real_clock());

  // Sleeps busy x (100 - percent) / percent, at most 2 s, where busy is the
  // time since the last sleep. No pacing at 100 percent; a busy time under
  // 20 ms is left to accumulate. The sleep ends early once `cancel` is raised.
  void tick();

  platform::Clock::Instant last;  // end of the last sleep, or the creation
  uint32_t percent;
  const platform::Clock* clock;  // not owned
  const std::atomic<bool>* cancel = nullptr;  // not owned; may be raised from any thread
};

uint32_t bound_percent(uint32_t percent);

}  // namespace ferrow::db
