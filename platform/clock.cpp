/*
 * Builds an interruptible sleep from now and sleep_for alone, so it follows whichever clock
 * overrides them, and supplies the one shared clock over std::chrono.
 */
#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace ferrow::platform {

void Clock::sleep_unless(std::chrono::nanoseconds d, const std::atomic<bool>& stop) const {
  constexpr std::chrono::nanoseconds kStep = std::chrono::milliseconds(50);
  const Instant end = now() + d;
  // A d of 120 ms sleeps 50, 50 and then about 20 ms, as min cuts the last step to what is left; a
  // zero or negative d never enters the loop.
  for (Instant at = now(); !stop.load() && at < end; at = now()) sleep_for(std::min(end - at, kStep));
}

namespace {

class RealClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }

  int64_t system_secs() const override {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    return secs < 0 ? 0 : static_cast<int64_t>(secs);
  }

  void sleep_for(std::chrono::nanoseconds d) const override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
};

}  // namespace

const Clock& real_clock() {
  static const RealClock clock;
  return clock;
}

}  // namespace ferrow::platform
