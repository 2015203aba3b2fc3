#include "support/fake_clock.h"

namespace ferrow::testing {

void FakeClock::sleep_for(std::chrono::nanoseconds d) const {
  sleeps_.push_back(d);
  if (d.count() > 0) now_ += d;
}

}  // namespace ferrow::testing
