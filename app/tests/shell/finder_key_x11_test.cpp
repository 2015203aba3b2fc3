/*
 * Runs FinderKey against a real X server, with a second client connection that creates windows,
 * names the active one and taps keys. Changes made over that connection arrive as events, so the
 * tests wait for them, while a call to update() is checked at once. Another test guards the event
 * mask that is shared with Qt on the root window.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "app/platform/qt_executors.h"
#include "app/platform/x11_active_window.h"
#include "app/platform/x11_key_grabber.h"
#include "app/shell/finder_key.h"
#include "app/tests/support/wait.h"
#include "app/tests/support/x_client.h"

namespace ferrow::app {
namespace {

using testing::waitFor;
using testing::XClient;

// A bare server: no window manager, so the test plays one by setting the
// root's _NET_ACTIVE_WINDOW itself.
struct FinderKeyX11Test : ::testing::Test {
  XClient wm;
  const uint8_t f = wm.keycode(XK_f);
  const uint8_t ctrl = wm.keycode(XK_Control_L);
  std::unique_ptr<KeyGrabber> grabber = makeKeyGrabber();
  MainThreadExecutor main;
  HotKey key{2, *grabber, main};
  bool enabled = true;
  int shows = 0;
};

// your_event_mask is the mask of the asking connection alone, so this must be called with Qt's own
// connection. The reply is allocated by xcb and has to be freed; a failed request gives 0.
uint32_t rootEventMask(xcb_connection_t* c, xcb_window_t root) {
  auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
  const uint32_t mask = attributes ? attributes->your_event_mask : 0;
  std::free(attributes);
  return mask;
}

TEST_F(FinderKeyX11Test, AddsPropertyChangesToQtsRootMaskWithoutDroppingAny) {
  const auto display = qtX11Display();
  ASSERT_TRUE(display);
  const uint32_t before = rootEventMask(display->connection, display->root);
  X11ActiveWindow active(*display);
  // Selecting events replaces a connection's whole mask for a window, so the old bits have to be
  // included or Qt would stop getting those events.
  EXPECT_EQ(rootEventMask(display->connection, display->root),
            before | XCB_EVENT_MASK_PROPERTY_CHANGE);
}

TEST_F(FinderKeyX11Test, FollowsTheActiveWindowsClassAndTheSetting) {
  auto active = makeActiveWindow();
  ASSERT_NE(dynamic_cast<X11ActiveWindow*>(active.get()), nullptr);
  FinderKey finder(key, *active, {[this] { return enabled; }, [this](uint32_t) { ++shows; }});
  const xcb_window_t thunar = wm.createWindow("thunar", "Thunar");
  const xcb_window_t browser = wm.createWindow("navigator", "Firefox");

  finder.start();
  EXPECT_FALSE(key.registered());  // no active window yet
  wm.setActiveWindow(thunar);
  ASSERT_TRUE(waitFor([&] { return key.registered(); }));
  wm.tap({ctrl}, f);
  ASSERT_TRUE(waitFor([&] { return shows == 1; }));

  wm.setActiveWindow(browser);
  ASSERT_TRUE(waitFor([&] { return !key.registered(); }));
  wm.setActiveWindow(thunar);
  ASSERT_TRUE(waitFor([&] { return key.registered(); }));
  enabled = false;
  finder.update();
  EXPECT_FALSE(key.registered());
  // With no active window the key must stay off even though the setting is turned on again.
  wm.setActiveWindow(XCB_NONE);
  enabled = true;
  finder.update();
  EXPECT_FALSE(key.registered());
}

TEST_F(FinderKeyX11Test, AnActiveWindowThatIsGoneHasNoClass) {
  const auto display = qtX11Display();
  ASSERT_TRUE(display);
  X11ActiveWindow active(*display);
  const xcb_window_t window = wm.createWindow("nemo", "Nemo");
  wm.setActiveWindow(window);
  EXPECT_EQ(active.activeClass(), "Nemo");
  xcb_destroy_window(wm.connection(), window);
  // The destroy goes over a different connection from the query below, and the server keeps no
  // order between the two, so it must be carried out first. The root property still names the
  // window that is gone.
  wm.sync();
  EXPECT_EQ(active.activeClass(), std::nullopt);
}

}  // namespace
}  // namespace ferrow::app
