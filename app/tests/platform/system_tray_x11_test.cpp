#include <gtest/gtest.h>

#include <QMenu>

#include "app/platform/tray.h"
#include "app/platform/x11_display.h"
#include "app/tests/support/x_client.h"

namespace ferrow::app {
namespace {

// A panel started after Ferrow brings its tray later: the question is asked
// again each time, not answered once at start.
TEST(SystemTrayX11Test, ATrayThatAppearsLaterIsSeenAtTheNextRequest) {
  auto tray = makeSystemTray();
  QMenu menu;
  tray->install(QIcon(), "Ferrow", &menu);
  EXPECT_FALSE(tray->available());

  testing::XClient panel;  // takes the tray's selection, as a panel does
  const xcb_window_t owner = panel.createWindow("panel", "Panel");
  xcb_set_selection_owner(panel.connection(), owner, internAtom(panel.connection(), "_NET_SYSTEM_TRAY_S0"),
                          XCB_CURRENT_TIME);
  panel.sync();
  EXPECT_TRUE(tray->available());
}

}  // namespace
}  // namespace ferrow::app
