#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

#include <X11/keysym.h>

#include "app/tests/support/wait.h"
#include "app/tests/support/x_client.h"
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

// The window manager binds no key, from its first moment on: the system's
// configuration binds Alt+Space, which a test may take.
TEST(XServerTest, AFreshWindowManagerLeavesAltSpaceFree) {
  auto& x = testing::XServer::current();
  testing::XClient client;
  const uint8_t space = client.keycode(XK_space);
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    x.stopWindowManager();
    x.startWindowManager();
    ASSERT_TRUE(client.grab(space, XCB_MOD_MASK_1));
    xcb_ungrab_key(client.connection(), space, client.root(), XCB_MOD_MASK_1);
    client.sync();
  }
}

// Openbox as users run it holds Alt+Space (its window menu) and leaves
// Ctrl+Alt+Space, the launcher's default, free.
TEST(XServerTest, TheStockWindowManagerHoldsAltSpaceButNotTheDefaultChord) {
  auto& x = testing::XServer::current();
  testing::XClient client;
  const uint8_t space = client.keycode(XK_space);
  x.startWindowManager(testing::XServer::Keys::kStock);
  // It takes its keys just after it says it is ready.
  EXPECT_TRUE(testing::waitFor([&] {
    if (!client.grab(space, XCB_MOD_MASK_1)) return true;
    xcb_ungrab_key(client.connection(), space, client.root(), XCB_MOD_MASK_1);
    client.sync();
    return false;
  }));
  EXPECT_TRUE(client.grab(space, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
  xcb_ungrab_key(client.connection(), space, client.root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
  client.sync();

  x.startWindowManager();  // ours again: nothing held
  EXPECT_TRUE(client.grab(space, XCB_MOD_MASK_1));
  xcb_ungrab_key(client.connection(), space, client.root(), XCB_MOD_MASK_1);
  client.sync();
}

}  // namespace
}  // namespace ferrow::app
