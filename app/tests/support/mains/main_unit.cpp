// Test main of the `unit` executables: no GUI, a core application object for
// the pieces that use Qt's event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/tests/support/test_env.h"

int main(int argc, char** argv) {
  ferrow::app::testing::TestEnvironment env;
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
