#include "app/windows/window_placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include "app/platform/window_system.h"
#include "app/shell/main_menu.h"

namespace ferrow::app {

namespace {

const QScreen* screenOf(const QWidget& window) {
  return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

QSize outerSize(const QMargins& frame) { return {frame.left() + frame.right(), frame.top() + frame.bottom()}; }

// The window manager's frame; else Qt's, once it has framed the window;
// else a guess from the style.
QMargins frameOf(QWidget& window, WindowSystem* windows) {
  if (windows) {
    if (const auto frame = windows->frameExtents(window)) return *frame;
  }
  const QRect outer = window.frameGeometry(), inner = window.geometry();
  if (outer != inner) {
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
  }
  const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
  return {border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + border, border, border};
}

// Where the frame's corner is now, as far as it is known: once framed, Qt
// knows it; before that, the window's corner less the frame.
QPoint frameCorner(const QWidget& window, const QMargins& frame) {
  const QRect outer = window.frameGeometry(), inner = window.geometry();
  if (outer != inner) return outer.topLeft();
  return inner.topLeft() - QPoint(frame.left(), frame.top());
}

}  // namespace

QRect placeInArea(const QRect& area, const QMargins& frame, QSize wanted, std::optional<QPoint> frame_at) {
  const QSize size = wanted.boundedTo(area.size() - outerSize(frame)).expandedTo(QSize(1, 1));
  const QSize outer = size + outerSize(frame);
  QPoint at = frame_at.value_or(area.topLeft() + QPoint((area.width() - outer.width()) / 2,
                                                        (area.height() - outer.height()) / 2));
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  return {at + QPoint(frame.left(), frame.top()), size};
}

void placeOnScreen(QWidget& window, WindowSystem* windows, Placement where, std::optional<QSize> wanted) {
  const QScreen* screen = screenOf(window);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = frameOf(window, windows);
  const bool fixed = window.minimumSize() == window.maximumSize();
  const std::optional<QPoint> corner =
      where == Placement::kKept ? std::optional(frameCorner(window, frame)) : std::nullopt;
  const QRect placed = placeInArea(area, frame, wanted.value_or(window.size()), corner);
  if (fixed) {
    window.setFixedSize(placed.size());
  } else {
    window.setMinimumSize(window.minimumSize().boundedTo(placed.size()));
  }
  // The window's own rectangle: Qt asks the window manager to keep it where
  // it is put, whatever frame comes around it.
  window.setGeometry(placed);
}

void bringToFront(QWidget& window) {
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void addMenuBar(QLayout& layout, QWidget& window, Commands* commands) {
  if (commands != nullptr) layout.setMenuBar(buildMenuBar(*commands, &window));
}

}  // namespace ferrow::app
