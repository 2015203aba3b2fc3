/*
 * Checks when the find chord is grabbed and what a press of it does, with a fake grabber, a fake
 * active window and an executor run by hand. The active window's class and the setting together
 * decide whether the HotKey is registered. Activations reach FinderKey by themselves, but a
 * changed setting takes effect only through update() or start().
 */
#include "app/shell/finder_key.h"

#include <gtest/gtest.h>

#include "app/tests/support/fake_key_grabber.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using testing::FakeActiveWindow;
using testing::FakeKeyGrabber;
using testing::ManualExecutor;

const KeyChord kFindChord = *chordFor(FinderKey::kFind);

TEST(FileManagerClassTest, OnlyTheListedClassesMatchExactly) {
  for (const char* name : {"org.gnome.Nautilus", "Nautilus", "Thunar", "dolphin", "Nemo", "Caja", "Pcmanfm"}) {
    EXPECT_TRUE(isFileManagerClass(name)) << name;
  }
  // Near misses: a different case, a trailing space and a longer name must all fail, so the match
  // is neither case-blind nor by prefix.
  for (const char* name : {"", "nautilus", "thunar", "Dolphin", "Thunar ", "Firefox", "org.gnome.Nautilus2"}) {
    EXPECT_FALSE(isFileManagerClass(name)) << name;
  }
}

struct FinderKeyTest : ::testing::Test {
  FakeKeyGrabber grabber;
  FakeActiveWindow active;
  ManualExecutor main;
  HotKey key{2, grabber, main};
  bool enabled = true;
  std::vector<uint32_t> shows;
  // Declared last because it uses key and active, and so it is destroyed before them.
  FinderKey finder{key, active, {[this] { return enabled; }, [this](uint32_t t) { shows.push_back(t); }}};
};

TEST_F(FinderKeyTest, RegisteredOnlyWhileAFileManagerIsInFrontAndTheSettingIsOn) {
  struct Case {
    std::optional<std::string> active;
    bool enabled;
    bool registered;
  };
  const Case cases[] = {
      {"Thunar", true, true},     {"Thunar", false, false},  {"Firefox", true, false},
      {std::nullopt, true, false},  // no window manager names an active window
  };
  for (const auto& c : cases) {
    enabled = c.enabled;
    active.activate(c.active);
    // The same finder is started again for each row, so start() must also drop a registration left
    // by the row before.
    finder.start();
    EXPECT_EQ(key.registered(), c.registered) << c.active.value_or("(none)") << " " << c.enabled;
    EXPECT_EQ(grabber.holds(kFindChord), c.registered);
  }
}

TEST_F(FinderKeyTest, FollowsActivationsAndTheSettingAtOnce) {
  active.activate("Firefox");
  finder.start();
  EXPECT_FALSE(key.registered());
  active.activate("org.gnome.Nautilus");
  EXPECT_TRUE(key.registered());
  active.activate("Firefox");
  EXPECT_FALSE(key.registered());
  active.activate("Nemo");
  EXPECT_TRUE(key.registered());
  enabled = false;
  finder.update();  // a settings change
  EXPECT_FALSE(key.registered());
}

TEST_F(FinderKeyTest, APressShowsTheLauncherWithItsTimeEveryTime) {
  active.activate("dolphin");
  finder.start();
  grabber.press(kFindChord, 10);
  grabber.press(kFindChord, 20);
  // Presses are delivered through the main executor, so shows stays empty until it runs.
  main.runUntilIdle();
  EXPECT_EQ(shows, (std::vector<uint32_t>{10, 20}));
}

}  // namespace
}  // namespace ferrow::app
