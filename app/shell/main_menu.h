// The main menu. Linux has no screen menu bar, so the same four menus (the
// application's, Edit, Window and Help) are the menu bar of each titled
// window: settings, help, diagnostics and onboarding. One model describes
// them; buildMenuBar() makes one window's bar from it.
//
// Commands go to the application (Commands); the edit entries go to the
// widget with the keyboard focus, Close and Minimize to the active window.
//
// Main thread only; needs a QApplication.
#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

#include "app/shell/commands.h"

class QMenuBar;
class QWidget;

namespace ferrow::app {

struct MenuEntry {
  enum class Kind {
    kSeparator,
    kCommand,   // `command`
    kAbout,     // a standard about box
    kHide,      // hides every window of the application
    kEdit,      // `edit_slot` of the focused widget
    kClose,     // closes the active window
    kMinimize,  // minimises the active window
  };
  Kind kind = Kind::kSeparator;
  QString title;
  QKeySequence keys;
  Command command = Command::kCount;
  const char* edit_slot = nullptr;  // e.g. "undo()"
};

struct Submenu {
  QString title;
  std::vector<MenuEntry> entries;
};

// The four menus, titles looked up in the translation table.
std::vector<Submenu> mainMenuModel();

// A menu bar of the four menus for `window` (its parent), ready for the
// window's layout or QMainWindow::setMenuBar. `commands` outlives it.
QMenuBar* buildMenuBar(Commands& commands, QWidget* window);

}  // namespace ferrow::app
