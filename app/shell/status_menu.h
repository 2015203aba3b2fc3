// The tray icon's menu: the launcher with its shortcut, the settings and
// other windows, pause and resume, and the two ways to quit. Two titles
// change: the first entry shows the launcher's shortcut (or that it could
// not be registered) and the pause entry what a click will do. They are set
// again whenever the menu opens.
//
// Main thread only; needs a QApplication.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "app/platform/tray.h"
#include "app/shell/commands.h"

class QAction;
class QMenu;

namespace ferrow::app {

class StatusMenu final : public QObject {
  Q_OBJECT

 public:
  // What the changing titles show, read on each refresh.
  struct Titles {
    QString shortcut;         // the launcher's shortcut as the user reads it
    bool registered = false;  // whether the system took it
    bool paused = false;      // whether the user paused indexing
  };

  // `commands` outlives this object.
  StatusMenu(Commands& commands, std::function<Titles()> titles);
  ~StatusMenu() override;

  QMenu* menu() const { return menu_.get(); }
  QAction* openItem() const { return open_; }
  QAction* pauseItem() const { return pause_; }

  // Sets the two changing titles from the current Titles.
  void refreshTitles();
  // Shows the application's icon with this menu in `tray`, with the tool tip
  // "Ferrow".
  void attach(Tray& tray);

 private:
  std::function<Titles()> titles_;
  std::unique_ptr<QMenu> menu_;
  QAction* open_ = nullptr;   // owned by menu_
  QAction* pause_ = nullptr;  // owned by menu_
};

}  // namespace ferrow::app
