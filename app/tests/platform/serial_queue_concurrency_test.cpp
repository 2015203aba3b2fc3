/*
 * Four threads feed one queue through its delayed, plain and blocking calls, while the tasks
 * themselves detect whether two ever run at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/platform/serial_queue.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueueConcurrencyTest, TasksFromManyThreadsNeverOverlap) {
  SerialQueue queue("test", {.nice = 10, .lowest_io = true});
  int counter = 0;  // unsynchronised on purpose: the queue is the lock
  std::atomic<int> inside = 0, overlaps = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        auto task = [&] {
          // fetch_add returns the count before the addition, so anything but 0 means another task
          // is still inside.
          if (inside.fetch_add(1) != 0) overlaps++;
          ++counter;
          inside.fetch_sub(1);
        };
        if (i % 3 == 0) {
          queue.postAfter(std::chrono::microseconds(i), task);
        } else if (i % 3 == 1) {
          queue.post(task);
        } else {
          queue.sync(task);
        }
      }
    });
  }
  for (auto& t : posters) t.join();
  queue.postAfter(5ms, [] {});
  // The queue must have stopped before the plain int `counter` is read below. Of each thread's 500
  // tasks 167 are delayed, leaving 333 that must run.
  EXPECT_TRUE(queue.shutdown(10s));
  EXPECT_EQ(overlaps, 0);
  // Delayed tasks still waiting at shutdown are dropped; the rest ran.
  EXPECT_GE(counter, 4 * 333);
  EXPECT_LE(counter, 4 * 500);
}

}  // namespace
}  // namespace ferrow::app
