// Test main of the `widgets` executables: a QApplication on the offscreen
// platform, whatever the environment says.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/tests/support/test_env.h"

int main(int argc, char** argv) {
  ferrow::app::testing::TestEnvironment env;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
