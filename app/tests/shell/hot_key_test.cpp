#include "app/shell/hot_key.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/support/fake_key_grabber.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using testing::FakeKeyGrabber;
using testing::ManualExecutor;

constexpr KeyChord kAltSpace{65, kModAlt};
constexpr KeyChord kCtrlF{41, kModControl};

// Stored positions become the X keys of a PC keyboard (evdev + 8); the
// Command bit is Super, and bits without a modifier (Caps Lock) add nothing.
TEST(ChordForTest, PositionsAndMasksBecomeXKeysAndModifiers) {
  struct Case {
    HotKeyConfig config;
    std::optional<KeyChord> chord;
  };
  const Case cases[] = {
      {{49, kAltKeyMask}, KeyChord{65, kModAlt}},
      {{3, kControlKeyMask}, KeyChord{41, kModControl}},
      {{0, 0x1B00}, KeyChord{38, kModControl | kModAlt | kModShift | kModSuper}},
      {{111, 0x400}, KeyChord{96, 0}},  // F12 with the Caps Lock bit
      {{52, kAltKeyMask}, std::nullopt},    // a position no PC keyboard has
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chordFor(c.config), c.chord) << c.config.keyCode << "/" << c.config.modifiers;
  }
}

struct HotKeyTest : ::testing::Test {
  FakeKeyGrabber grabber;
  ManualExecutor main;
};

TEST_F(HotKeyTest, RegisteringAlwaysReleasesTheHeldChordFirst) {
  HotKey key(1, grabber, main);
  EXPECT_TRUE(key.registerChord(kAltSpace));
  EXPECT_TRUE(key.registerChord(kAltSpace));  // the same chord again succeeds again
  grabber.takeByOtherClient(kCtrlF);
  EXPECT_FALSE(key.registerChord(kCtrlF));    // the old chord is gone all the same
  EXPECT_FALSE(key.registered());
  ASSERT_TRUE(key.registerChord(kAltSpace));
  EXPECT_FALSE(key.registerKey({52, kAltKeyMask}));  // a position with no X key, and nothing held
  EXPECT_FALSE(key.registered());
  EXPECT_EQ(grabber.calls, (std::vector<std::string>{"grab 65/2", "release 65/2", "grab 65/2",
                                                     "release 65/2", "refused 41/1", "grab 65/2",
                                                     "release 65/2"}));
  EXPECT_FALSE(grabber.holds(kAltSpace));
}

TEST_F(HotKeyTest, APressRunsOnlyItsOwnActionLaterOnTheMainThreadWithItsTime) {
  HotKey launcher(1, grabber, main), finder(2, grabber, main);
  std::vector<std::pair<int, uint32_t>> runs;
  launcher.setAction([&](uint32_t t) { runs.emplace_back(1, t); });
  finder.setAction([&](uint32_t t) { runs.emplace_back(2, t); });
  ASSERT_TRUE(launcher.registerChord(kAltSpace));
  ASSERT_TRUE(finder.registerChord(kCtrlF));

  grabber.press(kCtrlF, 700);
  EXPECT_TRUE(runs.empty());  // queued, not run inside the event filter
  grabber.press(kAltSpace, 900);
  main.runUntilIdle();
  EXPECT_EQ(runs, (std::vector<std::pair<int, uint32_t>>{{2, 700}, {1, 900}}));
}

TEST_F(HotKeyTest, AChordTheOtherKeyHoldsIsRefusedAndStaysTheOthers) {
  HotKey launcher(1, grabber, main), finder(2, grabber, main);
  int launcher_runs = 0;
  launcher.setAction([&](uint32_t) { ++launcher_runs; });
  ASSERT_TRUE(launcher.registerChord(kCtrlF));
  EXPECT_FALSE(finder.registerChord(kCtrlF));
  finder.unregister();
  EXPECT_TRUE(grabber.holds(kCtrlF));
  grabber.press(kCtrlF);
  main.runUntilIdle();
  EXPECT_EQ(launcher_runs, 1);
}

// The grabber dropped the chord by itself: the key says so later on the main
// thread, and releases nothing; a loss that belongs to an earlier
// registration leaves a later one alone.
TEST_F(HotKeyTest, AChordTheGrabberDroppedLeavesTheKeyUnregistered) {
  HotKey key(1, grabber, main);
  int losses = 0;
  key.setOnLost([&] { ++losses; });
  ASSERT_TRUE(key.registerChord(kAltSpace));
  grabber.takeByOtherClient(kAltSpace);
  grabber.resume();
  EXPECT_EQ(losses, 0);  // queued
  main.runUntilIdle();
  EXPECT_EQ(losses, 1);
  EXPECT_FALSE(key.registered());
  key.unregister();
  EXPECT_EQ(grabber.calls, (std::vector<std::string>{"grab 65/2", "lost 65/2"}));

  ASSERT_TRUE(key.registerChord(kCtrlF));
  grabber.takeByOtherClient(kCtrlF);
  grabber.resume();
  ASSERT_TRUE(key.registerChord(KeyChord{45, kModControl}));  // before the loss is told
  main.runUntilIdle();
  EXPECT_EQ(losses, 1);
  EXPECT_TRUE(key.registered());
}

TEST_F(HotKeyTest, APressQueuedBeforeTheKeyIsGoneDoesNothing) {
  int runs = 0;
  {
    HotKey key(1, grabber, main);
    key.setAction([&](uint32_t) { ++runs; });
    ASSERT_TRUE(key.registerChord(kAltSpace));
    grabber.press(kAltSpace);
  }
  EXPECT_FALSE(grabber.holds(kAltSpace));
  main.runUntilIdle();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace ferrow::app
