#include "app/shell/qt_quit_filter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

namespace ferrow::app {
namespace {

// exec() returns 7 only when the loop outlived quit(): a Quit event that got
// through would have ended it with 0 before the second timer.
TEST(QtQuitFilterTest, QtsQuitIsReportedAndDoesNotEndTheLoop) {
  int reported = 0;
  QtQuitFilter filter([&] { ++reported; });
  QTimer::singleShot(0, [] {
    QCoreApplication::quit();
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
  });
  EXPECT_EQ(QCoreApplication::exec(), 7);
  EXPECT_EQ(reported, 1);
}

}  // namespace
}  // namespace ferrow::app
