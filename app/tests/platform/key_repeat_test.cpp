/*
 * Checks which key presses count as new when the server repeats a held key, and which environment
 * makes a Wayland session. The repeat tests feed timed presses and releases to a filter and
 * compare the presses it lets through. The session test passes its own lookup function, so the
 * real environment plays no part.
 */
#include "app/platform/key_repeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/platform/x11_display.h"

namespace ferrow::app {
namespace {

// Each event is 'P' (press) or 'R' (release) of key 40 at a time; the result
// lists the presses that count.
std::vector<uint32_t> freshPresses(const std::vector<std::pair<char, uint32_t>>& events) {
  // A new filter for each sequence, so no key state passes from one case to the next.
  KeyRepeatFilter filter;
  std::vector<uint32_t> fresh;
  for (auto [kind, time] : events) {
    if (kind == 'P' && filter.press(40, time)) fresh.push_back(time);
    if (kind == 'R') filter.release(40, time);
  }
  return fresh;
}

TEST(KeyRepeatFilterTest, AHeldKeyCountsOnceWhicheverWayTheServerRepeats) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, uint32_t>> events;
    std::vector<uint32_t> fresh;
  };
  // A press soon after a release is a repeat: gaps of 0, 1 and 10 (680 to 690) do not count, but
  // 11 (150 to 161) does. Gaps must hold across the 32-bit wrap: 0xfffffffe to 3 is 5, still a
  // repeat, while 9 to 40 is 31, a new tap.
  const Case cases[] = {
      {"tap", {{'P', 100}, {'R', 180}}, {100}},
      {"detectable repeat", {{'P', 100}, {'P', 600}, {'P', 640}, {'R', 700}}, {100}},
      {"release-press pairs", {{'P', 100}, {'R', 600}, {'P', 600}, {'R', 640}, {'P', 641}, {'R', 680}, {'P', 690}}, {100}},
      {"two taps", {{'P', 100}, {'R', 150}, {'P', 161}, {'R', 350}}, {100, 161}},
      {"a tap after a hold", {{'P', 100}, {'R', 600}, {'P', 600}, {'R', 700}, {'P', 900}}, {100, 900}},
      {"across the clock's wrap", {{'P', 0xfffffff0}, {'R', 0xfffffffe}, {'P', 3}, {'R', 9}, {'P', 40}}, {0xfffffff0, 40}},
  };
  for (const auto& c : cases) EXPECT_EQ(freshPresses(c.events), c.fresh) << c.name;
}

TEST(KeyRepeatFilterTest, AForgottenKeyIsFreshAgainWithoutItsRelease) {
  KeyRepeatFilter filter;
  EXPECT_TRUE(filter.press(40, 100));
  filter.forget(40);  // the grab ended while the key was down
  // Without forget this would be a repeat, since no release was seen.
  EXPECT_TRUE(filter.press(40, 900));
  EXPECT_TRUE(filter.press(41, 900));  // keys are apart
}

TEST(WaylandSessionTest, EitherVariableMakesAWaylandSession) {
  struct Case {
    const char* wayland_display;
    const char* session_type;
    bool wayland;
  };
  // An empty WAYLAND_DISPLAY counts as unset, and a filled one wins over a session type of x11.
  const Case cases[] = {
      {nullptr, nullptr, false}, {nullptr, "x11", false}, {"", "x11", false},
      {"wayland-0", nullptr, true}, {nullptr, "wayland", true}, {"wayland-0", "x11", true},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const char* name) -> const char* {
      return std::string(name) == "WAYLAND_DISPLAY" ? c.wayland_display
             : std::string(name) == "XDG_SESSION_TYPE" ? c.session_type
                                                       : nullptr;
    };
    EXPECT_EQ(isWaylandSession(lookup), c.wayland)
        << (c.wayland_display ? c.wayland_display : "-") << " " << (c.session_type ? c.session_type : "-");
  }
}

}  // namespace
}  // namespace ferrow::app
