// Placing the application's windows, bringing them to the front, and their
// menu bar. Main thread only.
#pragma once

#include <QSize>

class QLayout;
class QWidget;

namespace ferrow::app {

class Commands;

// Moves a top-level window so that it sits in the middle of the available
// area of its screen, at its current size.
void centerOnScreen(QWidget& window);

// Fixes the window's size at `wanted`, or smaller where the available area
// of its screen is: the window with its frame never outgrows the screen (at
// 144 dpi a 1440 x 900 screen offers 600 points of height). Before the
// window manager has framed it, a title bar's height is allowed for.
void fitToScreen(QWidget& window, QSize wanted);

// Moves the window, frame included, inside the available area of its
// screen where it sticks out, so that its title bar can be reached.
void keepOnScreen(QWidget& window);

// Shows the window (restoring it when minimised), raises it above the
// others and asks for the keyboard.
void bringToFront(QWidget& window);

// Puts the application's menu bar (app/shell/main_menu.h) at the top of
// `layout`, the top-level layout of `window`; nothing when `commands` is
// none.
void addMenuBar(QLayout& layout, QWidget& window, Commands* commands);

}  // namespace ferrow::app
