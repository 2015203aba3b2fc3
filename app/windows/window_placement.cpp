#include "app/windows/window_placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "app/shell/main_menu.h"

namespace ferrow::app {

namespace {

const QScreen* screenOf(const QWidget& window) {
  return window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
}

// What the frame adds to the window's size: as framed now, else a guess.
QSize frameExtent(const QWidget& window) {
  const QSize framed = window.frameGeometry().size() - window.size();
  if (framed.width() > 0 || framed.height() > 0) return framed;
  const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
  return {2 * border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + 2 * border};
}

}  // namespace

void centerOnScreen(QWidget& window) {
  const QScreen* screen = screenOf(window);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

void fitToScreen(QWidget& window, QSize wanted) {
  const QScreen* screen = screenOf(window);
  if (screen != nullptr) wanted = wanted.boundedTo(screen->availableGeometry().size() - frameExtent(window));
  window.setFixedSize(wanted);
}

void keepOnScreen(QWidget& window) {
  const QScreen* screen = screenOf(window);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = window.size() + frameExtent(window);
  QPoint at = window.pos();  // the frame's corner
  at.setX(qMax(area.left(), qMin(at.x(), area.right() + 1 - outer.width())));
  at.setY(qMax(area.top(), qMin(at.y(), area.bottom() + 1 - outer.height())));
  if (at != window.pos()) window.move(at);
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
