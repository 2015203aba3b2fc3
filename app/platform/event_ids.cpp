/*
 * Keeps one atomic counter that starts lazily from the clock and afterwards only rises, through
 * compare-and-swap loops instead of a lock. current(), next() and passed() all go through
 * ensureStarted() first, so none of them works on the unstarted 0.
 */
#include "app/platform/event_ids.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace ferrow::app {

namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

uint64_t system_micros() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
  return us > 0 ? static_cast<uint64_t>(us) : 1;
}

// Raises `value` to at least `floor`.
void raise(std::atomic<uint64_t>& value, uint64_t floor) {
  uint64_t seen = value.load();
  while (seen < floor && !value.compare_exchange_weak(seen, floor)) {
  }
}

}  // namespace

EventIds::EventIds(WallMicros wall) : wall_(std::move(wall)) {}

EventIds& EventIds::process() {
  static EventIds ids(system_micros);
  return ids;
}

uint64_t EventIds::ensureStarted() {
  uint64_t seen = value_.load();
  if (seen != 0) return seen;
  // Threads racing here may each read the clock, and the larger reading wins; 0 is lifted to 1
  // because 0 means not started.
  raise(value_, std::max<uint64_t>(wall_(), 1));
  return value_.load();
}

uint64_t EventIds::current() { return ensureStarted(); }

uint64_t EventIds::next() {
  uint64_t seen = ensureStarted();
  while (seen != kMax && !value_.compare_exchange_weak(seen, seen + 1)) {
  }
  return seen == kMax ? kMax : seen + 1;
}

void EventIds::passed(uint64_t since) {
  ensureStarted();
  // passed(10) on a counter at 5 leaves 11, so next() gives 12; at the maximum, adding 1 would
  // wrap to 0.
  raise(value_, since == kMax ? kMax : since + 1);
}

}  // namespace ferrow::app
