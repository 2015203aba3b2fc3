/*
 * Reads the idle time from a live X server and checks that it follows real input, and that no
 * value is given where none can be had. The first test polls until the time has grown, then
 * presses a key and expects a drop. The second changes one environment variable per block, and
 * each change ends with its block.
 */
#include "app/platform/idle_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using Clock = std::chrono::steady_clock;

TEST(XScreenSaverIdleTest, IdleTimeGrowsAndDropsAfterAKeyPress) {
  XScreenSaverIdle idle;
  auto first = idle.secondsSinceInput();
  ASSERT_TRUE(first) << "the test server has the screen-saver extension";

  std::optional<double> later;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Stops on growth of 0.2 seconds, a lost reading or the deadline; the asserts below tell which.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // poll interval
    later = idle.secondsSinceInput();
  } while (later && *later < *first + 0.2 && Clock::now() < deadline);
  ASSERT_TRUE(later);
  ASSERT_GE(*later, *first + 0.2);

  ASSERT_EQ(std::system("xdotool key shift"), 0);
  auto after = idle.secondsSinceInput();
  ASSERT_TRUE(after);
  // Compared with the grown value, as the first may already have been near zero.
  EXPECT_LT(*after, *later);
}

TEST(XScreenSaverIdleTest, UnknownWithoutADisplayOrUnderWayland) {
  {
    ferrow::testing::ScopedEnv no_display("DISPLAY", nullptr);
    EXPECT_EQ(XScreenSaverIdle().secondsSinceInput(), std::nullopt);
  }
  {
    ferrow::testing::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(XScreenSaverIdle().secondsSinceInput(), std::nullopt);
  }
  {
    ferrow::testing::ScopedEnv session("XDG_SESSION_TYPE", "wayland");
    EXPECT_EQ(XScreenSaverIdle().secondsSinceInput(), std::nullopt);
  }
  {
    ferrow::testing::ScopedEnv gone("DISPLAY", ":99999");
    EXPECT_EQ(XScreenSaverIdle().secondsSinceInput(), std::nullopt);
  }
}

}  // namespace
}  // namespace ferrow::app
