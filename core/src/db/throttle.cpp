/*
 * Turns the work time measured since the last sleep into a sleep that keeps the caller near its
 * percentage.
 */
#include "db/throttle.h"

#include <algorithm>
#include <chrono>

namespace ferrow::db {

namespace {
constexpr std::chrono::milliseconds kMinBusy{20};
constexpr double kMaxSleepSecs = 2.0;
}  // namespace

uint32_t bound_percent(uint32_t percent) { return std::clamp<uint32_t>(percent, 1, 100); }

Throttle::Throttle(uint32_t percent, const platform::Clock& clock)
    : last(clock.now()), percent(bound_percent(percent)), clock(&clock) {}

void Throttle::tick() {
  if (percent > 99) return;
  auto busy = clock->now() - last;
  if (busy < kMinBusy) return;
  double share = percent / 100.0;
  // At 25 percent, 100 ms of work gives 100 x 0.75 / 0.25 = 300 ms of sleep; at 1 percent, 30 ms
  // would give 2.97 s and is cut to 2 s.
  double sleep_secs = std::min(std::chrono::duration<double>(busy).count() * (1 - share) / share, kMaxSleepSecs);
  const auto sleep = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(sleep_secs));
  if (cancel != nullptr) {
    clock->sleep_unless(sleep, *cancel);
  } else {
    clock->sleep_for(sleep);
  }
  last = clock->now();
}

}  // namespace ferrow::db
