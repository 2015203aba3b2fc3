/*
 * Checks how working time is turned into pauses, on a fake clock that records sleeps, so nothing
 * really waits. The timing tests advance the clock as if work were done, then call tick, which
 * either sleeps or lets the time build up. The expected pause is busy * (100 - percent) / percent,
 * at most two seconds.
 */
#include "db/throttle.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace ferrow::db {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST(Throttle, PercentIsBounded) {
  FakeClock clock;
  EXPECT_EQ(Throttle(0, clock).percent, 1u);
  EXPECT_EQ(Throttle(250, clock).percent, 100u);
  EXPECT_EQ(Throttle(10, clock).percent, 10u);
}

TEST(Throttle, SleepsInProportionToWorkUpToTwoSeconds) {
  struct Case {
    uint32_t percent;
    std::chrono::milliseconds busy;
    std::chrono::milliseconds sleep;  // 0: no sleep at all
  };
  // At 1 percent, 5000 ms of work would ask for 495000 ms and is cut to 2000; at 99 percent, 990
  // ms gives 10.
  for (const Case& c : {Case{10, 100ms, 900ms}, Case{50, 300ms, 300ms}, Case{1, 5000ms, 2000ms},
                        Case{100, 5000ms, 0ms}, Case{99, 990ms, 10ms}}) {
    FakeClock clock;
    Throttle t(c.percent, clock);
    clock.advance(c.busy);
    t.tick();
    if (c.sleep == 0ms) {
      EXPECT_TRUE(clock.sleeps().empty()) << c.percent;
      continue;
    }
    ASSERT_EQ(clock.sleeps().size(), 1u) << c.percent;
    EXPECT_NEAR(ms(clock.sleeps()[0]), ms(c.sleep), 0.01) << c.percent;
    // Measuring restarts after the sleep, so a pause never counts as work.
    EXPECT_EQ(t.last, clock.now());
  }
}

TEST(Throttle, ShortWorkAccumulatesUntilTwentyMilliseconds) {
  FakeClock clock;
  Throttle t(10, clock);
  const auto start = t.last;
  clock.advance(15ms);
  t.tick();
  EXPECT_TRUE(clock.sleeps().empty());
  EXPECT_EQ(t.last, start);
  clock.advance(10ms);
  t.tick();
  ASSERT_EQ(clock.sleeps().size(), 1u);
  // Both stretches count: 25 ms * 90 / 10 = 225 ms.
  EXPECT_NEAR(ms(clock.sleeps()[0]), 225.0, 0.01);
  // The next pause counts only the work after this sleep.
  clock.advance(50ms);
  t.tick();
  ASSERT_EQ(clock.sleeps().size(), 2u);
  EXPECT_NEAR(ms(clock.sleeps()[1]), 450.0, 0.01);
}

}  // namespace
}  // namespace ferrow::db
