// The delegate with the real grabber on the test's own X server, where a
// second client stands in for another application holding the launcher's
// chord when Ferrow starts.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/platform/qt_executors.h"
#include "app/shell/app_delegate.h"
#include "app/tests/shell/fake_parts.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/wait.h"
#include "app/tests/support/x_client.h"

namespace ferrow::app {
namespace {

using testing::waitFor;
using testing::XClient;

TEST(AppDelegateX11Test, AChordHeldAtLaunchOpensTheLauncherOnceFreedAndTheUserTurnsToFerrow) {
  XClient user;
  const uint8_t space = user.keycode(XK_space), ctrl = user.keycode(XK_Control_L), alt = user.keycode(XK_Alt_L);
  auto other = std::make_unique<XClient>();
  ASSERT_TRUE(other->grab(space, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));  // Ctrl+Alt+Space

  MainThreadExecutor main;
  testing::Log log;
  testing::FakeEngineApi api;
  testing::FakeDefaultsStore store;
  store.put("onboardingDone", true);
  AppSettings settings(store);
  testing::FakeParts parts(log, api, main);
  testing::FakeProcess process;
  AppDelegate delegate({settings, parts, process, main, makeKeyGrabber(),
                        std::make_unique<testing::FakeActiveWindow>()});
  delegate.launch();
  ASSERT_FALSE(delegate.hotKeyRegistered());
  EXPECT_EQ(delegate.reach().get().state, ShortcutState::kTaken);

  other.reset();  // the other application ends, and its grab with it
  EXPECT_TRUE(waitFor([&] {
    process.onActivated();  // the user comes back to a window of Ferrow
    return delegate.hotKeyRegistered();
  }));
  EXPECT_EQ(delegate.reach().get().state, ShortcutState::kRegistered);
  user.tap({ctrl, alt}, space);
  EXPECT_TRUE(waitFor([&] { return parts.launcher->visible; }));
}

}  // namespace
}  // namespace ferrow::app
