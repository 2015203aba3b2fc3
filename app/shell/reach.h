// How the user reaches Ferrow at this moment: the launcher's shortcut as it
// reads, whether the system took it, and whether a tray shows Ferrow's icon.
// The application delegate publishes it; every window that names the
// shortcut (the welcome, help and the General tab) follows it, so a shortcut
// refused or lost while such a window is open is said there at once.
#pragma once

#include <QString>

namespace ferrow::app {

enum class ShortcutState {
  kRegistered,    // it opens the launcher from any application
  kTaken,         // refused: another application holds it
  kNoGlobalKeys,  // this session lets no application take a key (Wayland)
};

struct Reach {
  QString shortcut;  // as it reads: "Ctrl+Alt+Space"
  ShortcutState state = ShortcutState::kTaken;
  bool tray = false;  // a tray shows Ferrow's icon and menu

  bool operator==(const Reach&) const = default;
};

}  // namespace ferrow::app
