// The launcher's symbols as the panel draws them, under the desktop's icon
// theme as the application sets it up: the clear button an "x" cut out of a
// filled circle, the collapse buttons chevrons down and right, without a
// frame also under the mouse. Enlarged images of each are kept under
// artefacts/symbols/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <functional>
#include <vector>

#include "app/launcher/launcher_symbols.h"
#include "app/launcher/result_column_view.h"
#include "app/platform/icon_provider.h"
#include "app/platform/x11_window_system.h"
#include "app/tests/launcher/launcher_rig.h"
#include "app/tests/shell/artefacts.h"
#include "app/tests/support/drawn_symbol.h"

namespace ferrow::app {
namespace {

struct Point {
  double x, y;  // in sixteenths of the symbol's box
};

struct SymbolCase {
  const char* name;
  int px;
  // Brings the panel to the state that shows the symbol; the button.
  std::function<QAbstractButton*(testing::LauncherRig&)> show;
  std::vector<Point> ink, paper;
};

TEST(LauncherSymbolsTest, EachSymbolIsTheShapeNamedAndFillsItsBox) {
  ThemeIconProvider theme;  // the desktop's theme, as the application has it
  X11WindowSystem ws;
  const auto names = [](testing::LauncherRig& rig) { return rig.view().columnView(ColumnID::names); };
  const SymbolCase cases[] = {
      {"clear", 16,
       [](testing::LauncherRig& rig) -> QAbstractButton* {
         rig.search("file");
         return rig.view().clearButton();
       },
       {{8, 2}, {2, 8}, {14, 8}, {8, 14}},                 // the disc
       {{8, 8}, {6, 6}, {10, 10}, {9.5, 6.5}, {6.5, 9.5}, {0.5, 0.5}, {15.5, 15.5}}},  // the cross, the corners
      {"chevron-down", 12,
       [&](testing::LauncherRig& rig) -> QAbstractButton* { return names(rig)->collapseButton(); },
       {{8, 10.5}, {4.5, 7.5}, {11.5, 7.5}},
       {{8, 6.5}, {8, 2}, {8, 14.5}}},
      {"chevron-right-under-the-mouse", 12,
       [&](testing::LauncherRig& rig) -> QAbstractButton* {
         QAbstractButton* button = names(rig)->collapseButton();
         button->click();
         QApplication::processEvents();
         button->setAttribute(Qt::WA_UnderMouse);
         return button;
       },
       {{10.5, 8}, {7.5, 4.5}, {7.5, 11.5}},
       {{6.5, 8}, {2, 8}, {14.5, 8}}},
  };
  for (const SymbolCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LauncherRig rig(ws);
    rig.backend->names = testing::answer({testing::hitAt("/home/me/file.txt")});
    rig.controller.show();
    rig.main.runUntilIdle();
    QAbstractButton* button = c.show(rig);
    QApplication::processEvents();
    const testing::DrawnSymbol drawn(*button, c.px);
    testing::keepArtefact(drawn.enlarged(), QStringLiteral("launcher-%1").arg(c.name), QStringLiteral("symbols"));
    for (const Point& p : c.ink) EXPECT_TRUE(drawn.inkAt(p.x, p.y)) << "nothing drawn at " << p.x << "," << p.y;
    for (const Point& p : c.paper) EXPECT_FALSE(drawn.inkAt(p.x, p.y)) << "drawn at " << p.x << "," << p.y;
    EXPECT_GE(drawn.extent(), 0.7);
    EXPECT_FALSE(drawn.framed());
  }
}

}  // namespace
}  // namespace ferrow::app
