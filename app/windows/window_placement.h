// Placing and fronting the application's windows. Main thread only.
#pragma once

class QWidget;

namespace ferrow::app {

// Moves a top-level window so that it sits in the middle of the available
// area of its screen, at its current size.
void centerOnScreen(QWidget& window);

// Shows the window (restoring it when minimised), raises it above the
// others and asks for the keyboard.
void bringToFront(QWidget& window);

}  // namespace ferrow::app
