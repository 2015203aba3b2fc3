// The application's commands that menus offer: the tray's menu and the menu
// bar of every titled window send them here. Each command is given its
// action by the object that carries it out (the application, or a window's
// controller once that window exists); an entry is enabled exactly while its
// command has an action, so menus built before a window exists show its
// entry disabled until then.
//
// Main thread only.
#pragma once

#include <QObject>

#include <array>
#include <functional>

class QAction;

namespace ferrow::app {

enum class Command {
  kOpenLauncher,
  kCheckForUpdates,
  kOpenSettings,
  kReplaceDesktopSearch,  // the settings' Desktop Indexer tab
  kOpenHelp,
  kOpenDiagnostics,
  kSendFeedback,
  kOpenParloPage,
  kTogglePause,
  kQuit,
  kQuitCompletely,
  kCount
};

class Commands final : public QObject {
  Q_OBJECT

 public:
  // What `command` does from now on; none disables its entries.
  void set(Command command, std::function<void()> action);
  bool available(Command command) const;
  // Runs the command's action, if it has one.
  void run(Command command) const;

  // Makes `action` send `command` and follow its enabled state.
  void bind(QAction* action, Command command);

 Q_SIGNALS:
  void changed(ferrow::app::Command command);

 private:
  std::array<std::function<void()>, size_t(Command::kCount)> actions_;
};

}  // namespace ferrow::app
