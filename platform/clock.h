// Time for the core: a monotonic clock for elapsed times and pacing, the
// system clock for stamps, and sleeping. Behind an interface so tests of
// throttling and budgets run without sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace ferrow::platform {

class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  // Whole seconds since 1970 by the system clock; 0 when it reads earlier.
  virtual int64_t system_secs() const = 0;
  // Sleeps the calling thread.
  virtual void sleep_for(std::chrono::nanoseconds d) const = 0;
  // Sleeps like sleep_for, but ends early once `stop` is raised (from any
  // thread); it is looked at every 50 ms at most. Nothing when it is raised
  // already.
  virtual void sleep_unless(std::chrono::nanoseconds d, const std::atomic<bool>& stop) const;
};

// The real clocks. Stateless; safe from any thread.
const Clock& real_clock();

}  // namespace ferrow::platform
