// A clock that only moves when told to, or when something sleeps on it, so
// pacing and budgets are tested without waiting.
#pragma once

#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace ferrow::testing {

class FakeClock : public platform::Clock {
 public:
  Instant now() const override { return now_; }
  int64_t system_secs() const override { return system_secs_; }
  // Records the sleep and moves the clock past it.
  void sleep_for(std::chrono::nanoseconds d) const override;
  // One sleep, recorded whole, unless stop is raised already.
  void sleep_unless(std::chrono::nanoseconds d, const std::atomic<bool>& stop) const override;

  void advance(std::chrono::nanoseconds d) { now_ += d; }
  void set_system_secs(int64_t secs) { system_secs_ = secs; }
  const std::vector<std::chrono::nanoseconds>& sleeps() const { return sleeps_; }

 private:
  mutable Instant now_{};
  mutable std::vector<std::chrono::nanoseconds> sleeps_;
  int64_t system_secs_ = 1'700'000'000;
};

}  // namespace ferrow::testing
