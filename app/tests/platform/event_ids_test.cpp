#include "app/platform/event_ids.h"

#include <gtest/gtest.h>

#include <limits>

namespace ferrow::app {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(EventIdsTest, StartAtTheWallClockAndCountUpByOne) {
  int reads = 0;
  EventIds ids([&] {
    ++reads;
    return uint64_t{1'700'000'000'000'000};
  });
  EXPECT_EQ(ids.current(), 1'700'000'000'000'000u);
  EXPECT_EQ(ids.next(), 1'700'000'000'000'001u);
  EXPECT_EQ(ids.next(), 1'700'000'000'000'002u);
  EXPECT_EQ(ids.current(), 1'700'000'000'000'002u);
  EXPECT_EQ(reads, 1);
}

TEST(EventIdsTest, ResumingAboveTheClockKeepsEveryLaterIdAboveTheOneResumedFrom) {
  struct Case {
    uint64_t wall;
    uint64_t since;
    uint64_t first_next;
  };
  const Case cases[] = {
      {1000, 5000, 5002},  // clock set back since the id was stored
      {9000, 5000, 9001},  // an older id changes nothing
      {0, 0, 2},           // a clock at 0 still gives no id 0
      {10, kMax - 1, kMax},
      {10, kMax, kMax},    // saturates instead of wrapping to 0
  };
  for (const auto& c : cases) {
    EventIds ids([&] { return c.wall; });
    ids.passed(c.since);
    EXPECT_EQ(ids.next(), c.first_next) << c.wall << " " << c.since;
    EXPECT_GT(ids.next(), 0u);
  }
}

}  // namespace
}  // namespace ferrow::app
