/*
 * Checks how file events are gathered into batches, with each time passed in by hand so that
 * nothing sleeps. Events added go into a pending batch, take() hands it out once it is due, and
 * delivered() must follow before another can be taken.
 */
#include "app/platform/event_batcher.h"

#include <gtest/gtest.h>

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
namespace sf = stream_flags;

const SteadyTime t0 = SteadyTime(std::chrono::hours(1));

TEST(EventBatcherTest, TheFirstEventStartsTheLatencyAndOneBatchIsOutAtATime) {
  EventBatcher b({"/r"}, 1s);
  EXPECT_EQ(b.dueAt(), std::nullopt);
  b.add({"/r/a", 0, 1}, t0);
  b.add({"/r/b", 0, 2}, t0 + 900ms);  // does not push the deadline back
  EXPECT_EQ(b.dueAt(), t0 + 1s);
  EXPECT_EQ(b.take(t0 + 999ms), std::nullopt);
  auto first = b.take(t0 + 1s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 2u);

  // While the first is out, the next one waits past its own deadline.
  b.add({"/r/c", 0, 3}, t0 + 1100ms);
  EXPECT_EQ(b.dueAt(), std::nullopt);
  EXPECT_EQ(b.take(t0 + 5s), std::nullopt);
  b.delivered();
  // The deadline still counts from the arrival of /r/c, 1100ms + 1s, and not from delivered(), so
  // a batch held up this way is due at once.
  EXPECT_EQ(b.dueAt(), t0 + 2100ms);
  auto second = b.take(t0 + 5s);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (std::vector<StreamEvent>{{"/r/c", 0, 3}}));
}

TEST(EventBatcherTest, EventsOfOnePathMergeIntoTheFirst) {
  EventBatcher b({"/r"}, 1s);
  b.add({"/r/a", sf::kItemCreated, 5}, t0);
  b.add({"/r/b", sf::kItemModified, 6}, t0);
  b.add({"/r/a", sf::kMustScanSubDirs, 7}, t0);
  b.add({"/r/a", sf::kItemRemoved, 4}, t0);
  auto batch = b.take(t0 + 1s);
  ASSERT_TRUE(batch);
  // /r/a keeps its first place, its three flags are combined, and its id is the largest of 5, 7
  // and 4, although 4 came last.
  EXPECT_EQ(*batch, (std::vector<StreamEvent>{
                        {"/r/a", sf::kItemCreated | sf::kMustScanSubDirs | sf::kItemRemoved, 7},
                        {"/r/b", sf::kItemModified, 6},
                    }));
}

TEST(EventBatcherTest, TooManyPathsBecomeUserDroppedPerRootWithTheLargestId) {
  // At most three distinct paths are kept. The fourth turns the file events into one kUserDropped
  // for each root, with id 15 from an event that arrived after the overflow. The root change and
  // the end of history keep their own entries and ids.
  EventBatcher b({"/r", "/s"}, 1s, 3);
  b.add({"/r/1", 0, 10}, t0);
  b.add({"/s", sf::kRootChanged, 11}, t0);
  b.add({"/r/2", 0, 12}, t0);
  b.add({"/r/3", 0, 13}, t0);  // the fourth distinct path
  b.add({"/r/4", 0, 15}, t0);
  b.add({"", sf::kHistoryDone, 14}, t0);
  auto batch = b.take(t0 + 1s);
  ASSERT_TRUE(batch);
  EXPECT_EQ(*batch, (std::vector<StreamEvent>{
                        {"/r", sf::kUserDropped, 15},
                        {"/s", sf::kUserDropped, 15},
                        {"/s", sf::kRootChanged, 11},
                        {"", sf::kHistoryDone, 14},
                    }));
  // The next batch starts afresh.
  b.delivered();
  b.add({"/r/5", 0, 16}, t0 + 2s);
  EXPECT_EQ(b.take(t0 + 3s), (std::vector<StreamEvent>{{"/r/5", 0, 16}}));
}

}  // namespace
}  // namespace ferrow::app
