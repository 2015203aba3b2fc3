#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QMenu>
#include <QPixmap>

#include <chrono>
#include <memory>

#include "app/platform/system_tray.h"
#include "app/platform/x11_display.h"
#include "app/tests/support/status_notifier_host.h"
#include "app/tests/support/wait.h"
#include "app/tests/support/x_client.h"

namespace ferrow::app {
namespace {

using testing::waitFor;

QIcon someIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkCyan);
  return QIcon(pixmap);
}

// First in this file: Qt settles once per process whether it uses the
// StatusNotifier protocol, at its first tray icon.
//
// A panel's tray, there from the start or started after Ferrow (its
// StatusNotifier host registering on the session bus later), gets the icon
// with its menu, and the tray says so.
TEST(SystemTrayX11Test, APanelGetsTheIconAndItsMenuAlsoWhenItStartsLater) {
  for (const bool later : {true, false}) {
    SCOPED_TRACE(later ? "later" : "before");
    std::unique_ptr<testing::StatusNotifierHost> panel;
    if (!later) panel = std::make_unique<testing::StatusNotifierHost>();
    SystemTray tray(QDBusConnection::sessionBus());
    int changes = 0;
    tray.setOnChange([&] { ++changes; });
    QMenu menu;
    menu.addAction(QStringLiteral("Open Ferrow"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Quit Ferrow"));
    tray.install(someIcon(), QStringLiteral("Ferrow"), &menu);
    if (later) {
      EXPECT_FALSE(tray.available());
      EXPECT_FALSE(tray.iconShown());
      panel = std::make_unique<testing::StatusNotifierHost>();
    }
    ASSERT_TRUE(waitFor([&] { return !panel->menus().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(panel->menus().front(), "Open Ferrow|-|Quit Ferrow");
    EXPECT_EQ(panel->items().size(), 1u);
    EXPECT_TRUE(tray.available());
    EXPECT_EQ(changes, 1);

    panel.reset();  // the panel ends: no tray to hide into any more
    EXPECT_TRUE(waitFor([&] { return !tray.available(); }));
  }
}

// An X tray (the XEmbed selection) that appears later is seen at the next
// request, which puts the icon in it.
TEST(SystemTrayX11Test, AnXTrayThatAppearsLaterIsSeenAtTheNextRequest) {
  auto tray = makeSystemTray();
  QMenu menu;
  tray->install(someIcon(), "Ferrow", &menu);
  EXPECT_FALSE(tray->available());

  testing::XClient panel;  // takes the tray's selection, as a panel does
  const xcb_window_t owner = panel.createWindow("panel", "Panel");
  xcb_set_selection_owner(panel.connection(), owner, internAtom(panel.connection(), "_NET_SYSTEM_TRAY_S0"),
                          XCB_CURRENT_TIME);
  panel.sync();
  EXPECT_TRUE(tray->available());
  EXPECT_TRUE(static_cast<SystemTray&>(*tray).iconShown());
}

}  // namespace
}  // namespace ferrow::app
