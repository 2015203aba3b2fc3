/*
 * Picks a screen, then works out the position in doubles and rounds to whole pixels only when the
 * rectangle is built.
 */
#include "app/launcher/panel_placement.h"

#include <algorithm>
#include <cmath>

namespace ferrow::app {

std::optional<QRect> placePanel(const QPoint& cursor, const std::vector<ScreenArea>& screens,
                                std::optional<size_t> primary, const QSize& panel_size) {
  const ScreenArea* screen = nullptr;
  for (const ScreenArea& s : screens) {
    if (s.frame.contains(cursor)) {
      screen = &s;
      break;
    }
  }
  if (!screen && primary && *primary < screens.size()) screen = &screens[*primary];
  if (!screen) return std::nullopt;
  const QRect& v = screen->visible;
  const double w = panel_size.width(), h = panel_size.height();
  const double x = v.x() + v.width() * 0.5 - w * 0.5;
  // On a visible area of 1440 x 875 at (0, 25), a 700 x 400 panel gets x = 720 - 200 - 150 = 370
  // and top = 25 + 350 - 200 = 175.
  double top = v.y() + v.height() * 0.4 - h * 0.5;
  top = std::min(top, v.y() + v.height() - h);
  top = std::max(top, static_cast<double>(v.y()));
  return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(top)), panel_size.width(),
               panel_size.height());
}

}  // namespace ferrow::app
