// Test main of the `x11` executables: each test process gets an Xvfb of its
// own and a private session bus before the QApplication connects to them.
// Listing the tests starts neither.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/tests/support/test_env.h"
#include "app/tests/support/x_server.h"

int main(int argc, char** argv) {
  ferrow::app::testing::TestEnvironment env;
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();

  ferrow::app::testing::XServer x;
  ferrow::app::testing::SessionBus bus;
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
