// Placing the application's windows, bringing them to the front, and their
// menu bar. Main thread only.
#pragma once

class QLayout;
class QWidget;

namespace ferrow::app {

class Commands;

// Moves a top-level window so that it sits in the middle of the available
// area of its screen, at its current size.
void centerOnScreen(QWidget& window);

// Shows the window (restoring it when minimised), raises it above the
// others and asks for the keyboard.
void bringToFront(QWidget& window);

// Puts the application's menu bar (app/shell/main_menu.h) at the top of
// `layout`, the top-level layout of `window`; nothing when `commands` is
// none.
void addMenuBar(QLayout& layout, QWidget& window, Commands* commands);

}  // namespace ferrow::app
