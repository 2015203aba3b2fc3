// Test main of the `widgets` executables: a QApplication on the offscreen
// platform, whatever the environment says, unless a test ran this process
// for a screen of its own (app/tests/support/screen_rerun.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/tests/support/screen_rerun.h"
#include "app/tests/support/test_env.h"

int main(int argc, char** argv) {
  ferrow::app::testing::TestEnvironment env;
  const char* platform = std::getenv(ferrow::app::testing::kPlatformVariable);
  ::setenv("QT_QPA_PLATFORM", platform != nullptr ? platform : "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
