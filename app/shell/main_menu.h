// The main menu. Linux has no screen menu bar, so the same four menus (the
// application's, Edit, Window and Help) are the menu bar of each titled
// window: settings, help, diagnostics and onboarding. One model describes
// them; buildMenuBar() makes one window's bar from it. The launcher panel,
// which has no bar, offers the application menu's and the Help menu's
// entries from its menu button (buildLauncherMenu()) and takes every key of
// the four menus after its own (runMenuKey()).
//
// Commands go to the application (Commands); the edit entries go to the
// widget with the keyboard focus, Close and Minimize to the active window.
//
// Main thread only; needs a QApplication.
#pragma once

#include <QKeySequence>
#include <QString>
#include <Qt>

#include <functional>
#include <vector>

#include "app/shell/commands.h"

class QMenu;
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

// The four menus in this order, titles looked up in the translation table.
enum MainMenuIndex : size_t { kApplicationMenu, kEditMenu, kWindowMenu, kHelpMenu };
std::vector<Submenu> mainMenuModel();

// A menu bar of the four menus for `window` (its parent), ready for the
// window's layout or QMainWindow::setMenuBar. `commands` outlives it.
QMenuBar* buildMenuBar(Commands& commands, QWidget* window);

// The application menu's entries, a separator and the Help menu's, with the
// main menu's titles, keys and enabled states; and, as the tray's menu has
// it, the pause entry ("Pause Indexing", or "Resume Indexing" while
// `paused()` says so, read each time the menu opens) with a separator,
// before Hide, so that pausing needs no tray. The keys are shown, not
// taken: the panel takes them itself (runMenuKey()), after its own.
// `commands` outlives the menu.
QMenu* buildLauncherMenu(Commands& commands, std::function<bool()> paused, QWidget* parent);

// Does what the entry of the four menus with this key does, as if its menu
// were there; false (nothing done) when no enabled entry has the key, and
// for the edit entries, which the focused widget carries out itself.
bool runMenuKey(Commands& commands, int key, Qt::KeyboardModifiers modifiers);

}  // namespace ferrow::app
