#include "app/windows/window_placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include "app/shell/main_menu.h"

namespace ferrow::app {

void centerOnScreen(QWidget& window) {
  const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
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
