// Time for the core: a monotonic clock for elapsed times and pacing, the
// system clock for stamps, and sleeping. Behind an interface so tests of
// throttling and budgets run without sleeping.
#pragma once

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
};

// The real clocks. Stateless; safe from any thread.
const Clock& real_clock();

}  // namespace ferrow::platform
