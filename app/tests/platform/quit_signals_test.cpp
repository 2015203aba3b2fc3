/*
 * Raises real signals in the test process to check their delivery to the callback, and that a
 * watcher's lifetime bounds both its handlers and its claim to be the only one.
 */
#include "app/platform/quit_signals.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/support/wait.h"

namespace ferrow::app {
namespace {

using testing::waitFor;

TEST(QuitSignalsTest, EachSignalReachesTheMainThreadOnce) {
  std::vector<int> seen;
  auto watcher = QuitSignals::install([&](int s) { seen.push_back(s); });
  ASSERT_TRUE(watcher) << watcher.error();
  for (int s : QuitSignals::kSignals) ASSERT_EQ(::raise(s), 0);
  ASSERT_TRUE(waitFor([&] { return seen.size() == 3; }));
  // Delivery order matters here, and it is not numeric: on Linux these are 15, 1 and 2.
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
}

TEST(QuitSignalsTest, OneAtATimeAndTheFormerHandlersComeBack) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    // Leaving this block destroys `first`, which must happen before `after` is read.
    auto first = QuitSignals::install([](int) {});
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(QuitSignals::install([](int) {}));
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_TRUE(QuitSignals::install([](int) {}));  // the slot is free again
}

}  // namespace
}  // namespace ferrow::app
