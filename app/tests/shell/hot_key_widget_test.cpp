#include <gtest/gtest.h>

#include "app/platform/active_window.h"
#include "app/platform/key_grabber.h"
#include "app/shell/hot_key.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

// Off X11 (here Qt's offscreen platform, as under Wayland) nothing is
// grabbed and no active window is known.
TEST(HotKeyElsewhereTest, RegisteringAnswersFalseOffX11) {
  auto grabber = makeKeyGrabber();
  testing::ManualExecutor main;
  HotKey key(1, *grabber, main);
  EXPECT_FALSE(key.registerKey(HotKeyConfig{49, kAltKeyMask}));
  EXPECT_FALSE(key.registered());
  EXPECT_EQ(makeActiveWindow()->activeClass(), std::nullopt);
}

}  // namespace
}  // namespace ferrow::app
