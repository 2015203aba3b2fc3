/*
 * Checks the executors that run the app's tasks, and the Published value that tells observers of
 * changes. The manual executors run only when their clock is advanced, so their order is exact.
 * The SerialQueue tests use a real thread and synchronise with it before reading what it wrote,
 * and the main-thread test pumps Qt's event loop itself.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <vector>

#include "app/platform/published.h"
#include "app/platform/qt_executors.h"
#include "app/platform/serial_queue.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::ManualExecutor;

TEST(ManualExecutorTest, DelayedTasksRunInDeadlineOrderAcrossExecutorsOnOneClock) {
  ManualClock clock;
  ManualExecutor main(clock), queue(clock);
  std::vector<std::string> ran;
  queue.postAfter(2s, [&] { ran.push_back("queue 2s"); });
  main.postAfter(1s, [&] {
    ran.push_back("main 1s");
    // Posted work runs at the time it was posted, before later deadlines.
    queue.post([&] { ran.push_back("queue from main"); });
  });
  main.postAfter(2s, [&] { ran.push_back("main 2s"); });
  auto cancelled = queue.postAfter(1500ms, [&] { ran.push_back("cancelled"); });

  clock.advance(999ms);
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(cancelled.cancel());
  clock.advance(1001ms);
  // The second advance reaches exactly 2s. Both tasks due then run in the order they were posted,
  // queue before main, although they belong to different executors.
  EXPECT_EQ(ran, (std::vector<std::string>{"main 1s", "queue from main", "queue 2s", "main 2s"}));
  // A task that was already cancelled cannot be cancelled again, so the answer turns from true to
  // false.
  EXPECT_FALSE(cancelled.cancel());
  EXPECT_EQ(clock.now() - SteadyTime(std::chrono::hours(1)), 2s);
}

TEST(ManualExecutorTest, TimeInsideATaskIsItsDeadline) {
  ManualExecutor exec;
  const auto start = exec.now();
  Nanos seen{};
  // The clock stops at each deadline on its way: the advance is ten minutes, but the task sees
  // 60s.
  exec.postAfter(60s, [&] { seen = exec.now() - start; });
  exec.advance(10min);
  EXPECT_EQ(seen, 60s);
}

TEST(SerialQueueTest, RunsPostedAndDueTasksInOrderOnOneThread) {
  SerialQueue queue("test");
  std::vector<int> ran;  // touched only on the queue's thread, read after sync
  std::thread::id first;
  queue.postAfter(30ms, [&] { ran.push_back(3); });
  queue.postAfter(10ms, [&] { ran.push_back(2); });
  queue.post([&] {
    first = std::this_thread::get_id();
    ran.push_back(1);
  });
  std::promise<void> later;
  // Due after the other tasks, so waiting for it means that they have had their turn.
  queue.postAfter(40ms, [&] { later.set_value(); });
  later.get_future().wait();
  // Besides checking the thread, sync orders the queue's writes before the read of ran below.
  queue.sync([&] { EXPECT_EQ(std::this_thread::get_id(), first); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Waiting for its own thread to become free would deadlock, so a nested sync has to run the task
// on the spot.
TEST(SerialQueueTest, SyncFromItsOwnThreadRunsInline) {
  SerialQueue queue("test");
  bool inner = false;
  queue.sync([&] {
    EXPECT_TRUE(queue.isCurrent());
    queue.sync([&] { inner = true; });
  });
  EXPECT_TRUE(inner);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, ShutdownDropsDelayedWorkAndGivesUpOnAStuckTask) {
  auto queue = std::make_unique<SerialQueue>("test");
  std::atomic<bool> delayed_ran = false, release = false;
  std::latch started(1);
  queue->postAfter(1h, [&] { delayed_ran = true; });
  queue->post([&] {
    started.count_down();
    while (!release) std::this_thread::yield();
  });
  started.wait();
  // The running task spins until release is set, so the 50ms run out. The second call returns the
  // stored answer without waiting its hour.
  EXPECT_FALSE(queue->shutdown(50ms));
  EXPECT_FALSE(queue->shutdown(1h)) << "the first answer stands";
  queue->post([&] { delayed_ran = true; });  // refused after shutdown
  release = true;
  queue.reset();
  EXPECT_FALSE(delayed_ran);
}

// Unlike delayed work, tasks already posted are run before shutdown returns, which also makes the
// plain int readable here.
TEST(SerialQueueTest, ShutdownLetsQueuedTasksFinish) {
  SerialQueue queue("test");
  int ran = 0;
  for (int i = 0; i < 100; ++i) queue.post([&] { ++ran; });
  EXPECT_TRUE(queue.shutdown(10s));
  EXPECT_EQ(ran, 100);
}

TEST(MainThreadExecutorTest, RunsInPostingOrderOnTheMainThreadAndCancels) {
  MainThreadExecutor main;
  std::vector<int> ran;
  // Already due when posted, but nothing runs before the event loop is pumped, so the later cancel
  // still catches it.
  auto cancelled = main.postAfter(0ms, [&] { ran.push_back(-1); });
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) main.post([&, i] { ran.push_back(i); });
  });
  // After the join all five tasks are posted, ahead of the delayed one that ends the loop.
  worker.join();
  cancelled.cancel();
  bool done = false;
  main.postAfter(5ms, [&] { done = true; });
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(PublishedTest, TellsObserversOnlyOfChangesUntilTheirSubscriptionEnds) {
  Published<int> value(1);
  std::vector<int> seen;
  auto sub = value.observe([&](const int& v) { seen.push_back(v); });
  EXPECT_FALSE(value.set(1));
  EXPECT_TRUE(value.set(2));
  sub.reset();
  value.set(3);
  EXPECT_EQ(seen, std::vector<int>{2});
  EXPECT_EQ(value.get(), 3);
}

// The first observer ends the second's subscription during the round started by set(1). The second
// must be skipped in that same round, not just from the next one on.
TEST(PublishedTest, AnObserverMayEndAnotherObserversSubscription) {
  Published<int> value;
  Subscription second;
  int second_calls = 0;
  auto first = value.observe([&](const int&) { second.reset(); });
  second = value.observe([&](const int&) { ++second_calls; });
  value.set(1);
  value.set(2);
  EXPECT_EQ(second_calls, 0);
}

}  // namespace
}  // namespace ferrow::app
