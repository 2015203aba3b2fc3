// A desktop without a tray, and a shortcut another application holds when
// Ferrow starts: a start by the user shows the launcher, the desktop's start
// at login shows nothing, and the shortcut works once the other application
// lets it go, without a restart. The harness (process_harness.h) says how.
#include <X11/keysym.h>

#include <memory>

#include "app/tests/process/process_harness.h"
#include "app/tests/support/x_client.h"

namespace ferrow::app::process {
namespace {

TEST_F(ProcessTest, WithoutATrayAStartByTheUserShowsTheLauncherAndAStartAtLoginStaysQuiet) {
  user.welcomeDone();
  ChildProcess ferrow({FERROW_EXE, "--at-login"});
  ASSERT_TRUE(launched(ferrow, user));
  // The first scan ends well after the start decided whether to show anything.
  ASSERT_TRUE(eventually([&] { return scanRecorded(user); }, kIndexTimeout));
  EXPECT_FALSE(panelShown(ferrow)) << "the start at login showed a window";
  endWithSigterm(ferrow);

  ferrow = startFerrow();
  EXPECT_TRUE(eventually([&] { return windowShown("Ferrow") && activeWindowPid() == ferrow.pid(); }, kStartTimeout))
      << "a start by the user showed nothing";
  screenshot("start-without-tray");
  endWithSigterm(ferrow);
}

TEST_F(ProcessTest, AShortcutAnotherClientHeldAtStartWorksOnceFreedWithoutARestart) {
  user.welcomeDone();
  auto other = std::make_unique<testing::XClient>();
  ASSERT_TRUE(other->grab(other->keycode(XK_space), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));  // Ctrl+Alt+Space
  ChildProcess ferrow = startFerrow();
  ASSERT_TRUE(eventually([&] { return windowShown("Ferrow") && activeWindowPid() == ferrow.pid(); }, kStartTimeout));
  key("ctrl+comma");
  ASSERT_TRUE(eventually([] { return windowShown("Ferrow Settings"); }, kStartTimeout));
  EXPECT_TRUE(eventually(
      [] { return shows(accessibleTree(), "push button", "Shortcut: Ctrl+Alt+Space, unavailable"); }, kStartTimeout))
      << "the General tab does not say the shortcut is unavailable";
  screenshot("shortcut-held-by-another-client");
  focusWindow("Ferrow Settings");
  key("ctrl+w");
  ASSERT_TRUE(eventually([&] { return !panelShown(ferrow); }, kStartTimeout));

  other.reset();  // the other application ends, and its grab with it
  ChildProcess second = startFerrow();  // the user turns to Ferrow again
  EXPECT_EQ(second.waitForExit(kStartTimeout), 0);
  ASSERT_TRUE(eventually([&] { return panelShown(ferrow) && activeWindowPid() == ferrow.pid(); }, kStartTimeout));
  key("Escape");
  ASSERT_TRUE(eventually([&] { return !panelShown(ferrow); }, kStartTimeout));
  key("ctrl+alt+space");
  EXPECT_TRUE(eventually([&] { return panelShown(ferrow); }, kStartTimeout)) << "the freed shortcut does nothing";
  screenshot("shortcut-freed");
  endWithSigterm(ferrow);
}

}  // namespace
}  // namespace ferrow::app::process
