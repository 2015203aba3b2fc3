#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

#include "app/tests/support/x_server.h"

namespace ferrow::app {
namespace {

// The fixture every x11 test stands on: a private server the application is
// connected to, and a window manager on request.
TEST(XServerTest, ApplicationRunsOnThePrivateServerAndAWindowManagerStarts) {
  auto& x = testing::XServer::current();
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  EXPECT_EQ(std::getenv("DISPLAY"), x.display());
  EXPECT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  x.startWindowManager();
  QWidget w;
  w.setWindowTitle("probe");
  w.show();
  EXPECT_TRUE(w.windowHandle() != nullptr);
}

}  // namespace
}  // namespace ferrow::app
