// Where the titled windows go: wholly inside the screen's available area
// with the frame the window manager gives them, on every opening.
#include "app/windows/window_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/shell/reach.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_process_usage.h"
#include "app/tests/support/fake_url_opener.h"
#include "app/tests/support/fake_window_system.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"
#include "app/tests/support/screen_rerun.h"
#include "app/windows/address_opener.h"
#include "app/windows/diagnostics_window.h"
#include "app/windows/help_window.h"
#include "app/windows/onboarding.h"

namespace ferrow::app {
namespace {

std::string text(const QRect& r) {
  return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

TEST(PlaceInAreaTest, TheFrameLiesInsideTheArea) {
  const QRect screen(0, 0, 960, 600);  // 1440 x 900 at 144 dpi
  const QMargins frame(1, 18, 1, 1);
  struct Case {
    const char* what;
    QRect area;
    QSize wanted;
    std::optional<QPoint> frame_at;
    QRect placed;
  };
  const Case cases[] = {
      {"centred", screen, {600, 400}, std::nullopt, {180, 108, 600, 400}},
      {"too tall: as tall as the area takes with the frame", screen, {600, 640}, std::nullopt, {180, 18, 600, 581}},
      {"too large both ways", QRect(0, 0, 500, 300), {600, 640}, std::nullopt, {1, 18, 498, 281}},
      {"kept where it fits", screen, {400, 300}, QPoint(100, 50), {101, 68, 400, 300}},
      {"kept, back from above the top", screen, {400, 300}, QPoint(100, -26), {101, 18, 400, 300}},
      {"kept, back from the right and the bottom", screen, {400, 300}, QPoint(900, 500), {559, 299, 400, 300}},
      {"an area with a panel on top", QRect(0, 32, 960, 568), {600, 620}, std::nullopt, {180, 50, 600, 549}},
  };
  for (const Case& c : cases) {
    const QRect placed = placeInArea(c.area, frame, c.wanted, c.frame_at);
    EXPECT_EQ(text(placed), text(c.placed)) << c.what;
    EXPECT_TRUE(c.area.contains(placed.marginsAdded(frame))) << c.what;
  }
}

// The help, diagnostics and welcome windows at 144 dpi on a 1440 x 900
// screen, under a window manager whose title bar is taller than the style's
// own: inside the screen on the first opening
// and on the next. (Where a window the user dragged off the screen goes back
// to is placeInArea's, above: this platform has no window manager to keep
// it there.)
TEST(WindowPlacementTest, EveryTitledWindowLiesOnTheScreenWithItsFrame) {
  if (!testing::onScreen({1440, 900, 144})) return;
  testing::FakeWindowSystem windows;
  const QMargins frame(4, 40, 4, 4);
  windows.frame = frame;
  testing::FakeEngineApi api;
  testing::FakeDefaultsStore store;
  Published<Reach> reach{Reach{"Ctrl+Alt+Space", ShortcutState::kRegistered, false}};
  testing::FakeUrlOpener opener;
  testing::ManualExecutor main, pool;
  testing::FakeClipboard clipboard;
  testing::FakeProcessUsage usage;
  IndexerLines indexer;
  AddressOpener addresses(opener, main, clipboard, &windows);
  DiagnosticsWindowController diagnostics(Core::open("/index.sqlite", api), indexer, main, pool, usage, nullptr,
                                          &windows);
  HelpWindowController help(reach, addresses, nullptr, &windows);
  OnboardingController welcome(store, main, pool, nullptr, platform::real_fs(), &windows);
  struct Shown {
    const char* what;
    std::function<void()> show;
    std::function<QWidget*()> window;
  };
  const Shown shown[] = {
      {"diagnostics", [&] { diagnostics.show(); }, [&] { return diagnostics.window(); }},
      {"help", [&] { help.show(); }, [&] { return help.window(); }},
      {"welcome", [&] { welcome.show(reach, [] {}); }, [&] { return welcome.window(); }},
  };
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.what);
    s.show();
    QWidget* window = s.window();
    EXPECT_TRUE(area.contains(window->geometry().marginsAdded(frame))) << text(window->geometry());
    window->hide();
    s.show();
    EXPECT_TRUE(area.contains(window->geometry().marginsAdded(frame))) << text(window->geometry());
  }
}

}  // namespace
}  // namespace ferrow::app
