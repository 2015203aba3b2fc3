/*
 * Replaces real waiting with a record of sleeps and a clock moved by hand.
 */
#include "support/fake_clock.h"

namespace ferrow::testing {

void FakeClock::sleep_for(std::chrono::nanoseconds d) const {
  sleeps_.push_back(d);
  // Zero or negative sleeps are recorded too, but never turn the clock back.
  if (d.count() > 0) now_ += d;
}

void FakeClock::sleep_unless(std::chrono::nanoseconds d, const std::atomic<bool>& stop) const {
  if (!stop.load()) sleep_for(d);
}

}  // namespace ferrow::testing
