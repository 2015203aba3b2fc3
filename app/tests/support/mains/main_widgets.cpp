// Test main of the `widgets` executables: a QApplication on the offscreen
// platform (CTest sets QT_QPA_PLATFORM; set here too for runs by hand).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/tests/support/test_env.h"

int main(int argc, char** argv) {
  ferrow::app::testing::TestEnvironment env;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
