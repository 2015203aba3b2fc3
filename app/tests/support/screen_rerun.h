// Tests of how a window fits a screen other than the offscreen platform's
// default (800 x 600 at 96 dpi): the test runs again, alone, in a child
// process of its executable whose offscreen platform has that one screen.
//
//   TEST(Suite, FitsASmallHighDpiScreen) {
//     if (!testing::onScreen({1440, 900, 144})) return;  // the child ran it
//     ...checks, on that screen
//   }
//
// Widgets executables only. The child's output joins the test's.
#pragma once

namespace ferrow::app::testing {

struct ScreenSpec {
  int width;   // device pixels
  int height;
  int dpi;  // logical: 144 is a scale of 1.5
};

// In the child: true. Elsewhere: runs the current test in a child on that
// screen, records a failure when the child fails, and answers false.
bool onScreen(const ScreenSpec& screen);

// Read by the widgets main: the platform this process runs on.
inline constexpr char kPlatformVariable[] = "FERROW_TEST_QPA_PLATFORM";

}  // namespace ferrow::app::testing
