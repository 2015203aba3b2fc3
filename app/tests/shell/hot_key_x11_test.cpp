#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "app/platform/active_window.h"
#include "app/platform/qt_executors.h"
#include "app/platform/x11_key_grabber.h"
#include "app/shell/hot_key.h"
#include "app/tests/support/wait.h"
#include "app/tests/support/x_client.h"

namespace ferrow::app {
namespace {

using testing::waitFor;
using testing::XClient;

// The launcher's and the file manager's keys on the real server, pressed
// through XTest by a second client. A third key, the marker, is pressed after
// the presses under test: once its action has run, every earlier press has
// been through the event filter and the main thread, so "nothing happened" is
// known without waiting for a time.
struct HotKeyX11Test : ::testing::Test {
  XClient user;
  const uint8_t space = user.keycode(XK_space);
  const uint8_t f = user.keycode(XK_f);
  const uint8_t alt = user.keycode(XK_Alt_L);
  const uint8_t ctrl = user.keycode(XK_Control_L);
  const uint8_t f12 = user.keycode(XK_F12);
  // The shortcuts as stored; the keys above are what the server's keyboard
  // map says, so the key table is checked against it too.
  const HotKeyConfig alt_space{49, kAltKeyMask};
  const HotKeyConfig ctrl_f{3, kControlKeyMask};

  std::unique_ptr<KeyGrabber> grabber = makeKeyGrabber();
  MainThreadExecutor main;
  HotKey launcher{1, *grabber, main};
  HotKey finder{2, *grabber, main};
  HotKey marker{3, *grabber, main};
  std::vector<int> runs;  // ids of the keys whose action ran, in order
  std::vector<uint32_t> times;
  int markers = 0;

  void SetUp() override {
    ASSERT_NE(dynamic_cast<X11KeyGrabber*>(grabber.get()), nullptr);
    launcher.setAction([this](uint32_t t) { runs.push_back(1), times.push_back(t); });
    finder.setAction([this](uint32_t t) { runs.push_back(2), times.push_back(t); });
    marker.setAction([this](uint32_t) { ++markers; });
    ASSERT_TRUE(marker.registerKey(HotKeyConfig{111, 0}));
  }

  // Presses the marker and waits until its action ran.
  void settle() {
    const int before = markers;
    user.tap({}, f12);
    ASSERT_TRUE(waitFor([&] { return markers > before; }));
  }
};

TEST_F(HotKeyX11Test, APressTriggersOnceWithItsTimeAlsoWithTheLocksOn) {
  ASSERT_TRUE(launcher.registerKey(alt_space));
  const uint8_t num_lock = user.keycode(XK_Num_Lock), caps_lock = user.keycode(XK_Caps_Lock);

  user.tap({alt}, space);
  settle();
  EXPECT_EQ(runs, std::vector<int>{1});
  EXPECT_NE(times.at(0), 0u);

  user.tap({}, num_lock);  // Num Lock on
  user.tap({alt}, space);
  user.tap({}, caps_lock);  // and Caps Lock on
  user.tap({alt}, space);
  user.tap({}, num_lock);  // Caps Lock alone
  user.tap({alt}, space);
  user.tap({}, caps_lock);
  settle();
  EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(HotKeyX11Test, AHeldKeyTriggersOnce) {
  ASSERT_TRUE(launcher.registerKey(alt_space));
  user.key(alt, true);
  user.key(space, true);
  for (int i = 0; i < 3; ++i) user.key(space, true);  // repeats as presses alone
  for (int i = 0; i < 3; ++i) {                        // and as release-press pairs
    user.key(space, false);
    user.key(space, true);
  }
  user.key(space, false);
  user.key(alt, false);
  settle();
  EXPECT_EQ(runs, std::vector<int>{1});
}

TEST_F(HotKeyX11Test, EachKeyRunsItsOwnAction) {
  ASSERT_TRUE(launcher.registerKey(alt_space));
  ASSERT_TRUE(finder.registerKey(ctrl_f));
  user.tap({ctrl}, f);
  user.tap({alt}, space);
  user.tap({ctrl}, f);
  user.tap({alt, ctrl}, space);  // a chord nobody registered
  settle();
  EXPECT_EQ(runs, (std::vector<int>{2, 1, 2}));

  EXPECT_FALSE(finder.registerKey(alt_space));  // the launcher's chord stays the launcher's
  finder.unregister();
  user.tap({alt}, space);
  settle();
  EXPECT_EQ(runs, (std::vector<int>{2, 1, 2, 1}));
}

TEST_F(HotKeyX11Test, AChordAnotherClientHoldsEvenInOneLockVariantIsRefusedWhole) {
  XClient other;
  ASSERT_TRUE(other.grab(space, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));  // Alt+Space with Caps Lock on
  EXPECT_FALSE(launcher.registerKey(alt_space));
  EXPECT_FALSE(launcher.registered());
  user.tap({alt}, space);  // Caps Lock off: the variant we would have held
  settle();
  EXPECT_TRUE(runs.empty());
}

TEST_F(HotKeyX11Test, AfterUnregisteringAnotherClientCanGrab) {
  ASSERT_TRUE(launcher.registerKey(alt_space));
  XClient other;
  EXPECT_FALSE(other.grab(space, XCB_MOD_MASK_1));
  launcher.unregister();
  for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK}) {
    EXPECT_TRUE(other.grab(space, uint16_t(XCB_MOD_MASK_1 | locks))) << locks;
  }
}

TEST_F(HotKeyX11Test, SuspendedGrabsLetKeysThroughAndComeBack) {
  ASSERT_TRUE(launcher.registerKey(alt_space));
  grabber->suspend();
  XClient other;
  EXPECT_TRUE(other.grab(space, XCB_MOD_MASK_1));  // released at the server...
  xcb_ungrab_key(other.connection(), space, other.root(), XCB_MOD_MASK_1);
  other.sync();
  EXPECT_TRUE(finder.registerKey(ctrl_f));  // ...and a registration meanwhile waits for resume()
  EXPECT_TRUE(other.grab(f, XCB_MOD_MASK_CONTROL));
  xcb_ungrab_key(other.connection(), f, other.root(), XCB_MOD_MASK_CONTROL);
  other.sync();
  grabber->resume();
  EXPECT_FALSE(other.grab(space, XCB_MOD_MASK_1));
  user.tap({alt}, space);
  user.tap({ctrl}, f);
  settle();
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

// Moves `keycode` to modifier row `row` (5 is Mod3), out of every other, as
// `xmodmap -e "clear mod2" -e "add mod3 = Num_Lock"` does for Num Lock.
XClient::ModifierMapping moved(XClient::ModifierMapping mapping, uint8_t keycode, int row) {
  std::ranges::replace(mapping.keycodes, keycode, uint8_t{0});
  auto first = mapping.keycodes.begin() + row * mapping.per;
  auto free = std::find(first, first + mapping.per, uint8_t{0});
  if (free == first + mapping.per) {  // a full row: one more column for every row
    XClient::ModifierMapping wider{static_cast<uint8_t>(mapping.per + 1), {}};
    for (int r = 0; r < 8; ++r) {
      auto from = mapping.keycodes.begin() + r * mapping.per;
      wider.keycodes.insert(wider.keycodes.end(), from, from + mapping.per);
      wider.keycodes.push_back(r == row ? keycode : 0);
    }
    return wider;
  }
  *free = keycode;
  return mapping;
}

// A layout tool at log-in or xmodmap moves Num Lock to another modifier
// while Ferrow runs: the shortcut is grabbed again with the new lock bit and
// still works with Num Lock on.
TEST_F(HotKeyX11Test, AfterANewModifierMappingTheShortcutWorksWithNumLockOn) {
  const HotKeyConfig ctrl_alt_space{49, kControlKeyMask | kAltKeyMask};
  ASSERT_TRUE(launcher.registerKey(ctrl_alt_space));
  const uint8_t num_lock = user.keycode(XK_Num_Lock);
  const XClient::ModifierMapping before = user.modifierMapping();
  ASSERT_TRUE(user.setModifierMapping(moved(before, num_lock, 5)));
  settle();  // the mapping's notice came before the marker's press

  user.tap({}, num_lock);  // on, now as Mod3
  user.tap({ctrl, alt}, space);
  user.tap({}, num_lock);  // off
  user.tap({ctrl, alt}, space);
  settle();
  EXPECT_EQ(runs, (std::vector<int>{1, 1}));
  EXPECT_TRUE(launcher.registered());

  // Back as it was, for the tests after this one; the chord follows again.
  ASSERT_TRUE(user.setModifierMapping(before));
  settle();
  user.tap({}, num_lock);
  user.tap({ctrl, alt}, space);
  user.tap({}, num_lock);
  settle();
  EXPECT_EQ(runs, (std::vector<int>{1, 1, 1}));
}

// Another client took the chord while the grabs were held off (the
// settings recording a shortcut): at resume the chord is dropped and its
// owner told, so the shortcut no longer claims to work.
TEST_F(HotKeyX11Test, AChordTakenWhileSuspendedIsLostAtResume) {
  int losses = 0;
  launcher.setOnLost([&] { ++losses; });
  ASSERT_TRUE(launcher.registerKey(alt_space));
  grabber->suspend();
  XClient other;
  ASSERT_TRUE(other.grab(space, XCB_MOD_MASK_1));
  grabber->resume();
  EXPECT_TRUE(waitFor([&] { return losses == 1; }));
  EXPECT_FALSE(launcher.registered());
  EXPECT_TRUE(marker.registered());  // the others stay
  user.tap({alt}, space);
  settle();
  EXPECT_TRUE(runs.empty());
}

// XWayland sees a grabbed key only while one of its windows has the focus: a
// Wayland session offers no shortcut rather than one that works sometimes.
TEST(HotKeyWaylandTest, RegisteringAnswersFalseInAWaylandSessionEvenOnXcb) {
  for (const char* variable : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
    ::setenv(variable, std::string_view(variable) == "WAYLAND_DISPLAY" ? "wayland-0" : "wayland", 1);
    auto grabber = makeKeyGrabber();
    MainThreadExecutor main;
    HotKey key(1, *grabber, main);
    EXPECT_FALSE(key.registerKey(HotKeyConfig{49, kAltKeyMask})) << variable;
    EXPECT_EQ(makeActiveWindow()->activeClass(), std::nullopt);
    ::unsetenv(variable);
  }
}

}  // namespace
}  // namespace ferrow::app
