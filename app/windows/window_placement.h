// Placing the application's titled windows, bringing them to the front, and
// their menu bar. Main thread only.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QLayout;
class QWidget;

namespace ferrow::app {

class Commands;
class WindowSystem;

// Where a window goes in `area` (a screen's available area) with `frame`
// around it: its size is `wanted`, or smaller where the area does not take
// it with the frame; its frame is centred in the area, or, from the frame's
// corner `frame_at`, moved only as far as it must to lie inside. Answers
// the window's own rectangle, without the frame.
QRect placeInArea(const QRect& area, const QMargins& frame, QSize wanted, std::optional<QPoint> frame_at);

enum class Placement {
  kCentred,  // in the middle of the screen's available area
  kKept,     // where it is, moved only as far as it sticks out
};

// Sizes `window` at `wanted` (none: its size now) or as large as the
// available area of its screen takes it with its frame, and moves it so
// that, frame included, it lies wholly inside that area. A window of fixed
// size stays fixed; a resizable one keeps its minimum size where that fits.
// The frame is the one the window manager gives the window, as `windows`
// learns it from the window manager (asked before the window is first
// shown); without `windows`, or when the window manager does not say, the
// frame Qt knows, else a title bar as the style draws one. Call before the
// window is shown, each time.
void placeOnScreen(QWidget& window, WindowSystem* windows, Placement where, std::optional<QSize> wanted = {});

// Shows the window (restoring it when minimised), raises it above the
// others and asks for the keyboard.
void bringToFront(QWidget& window);

// Puts the application's menu bar (app/shell/main_menu.h) at the top of
// `layout`, the top-level layout of `window`; nothing when `commands` is
// none.
void addMenuBar(QLayout& layout, QWidget& window, Commands* commands);

}  // namespace ferrow::app
