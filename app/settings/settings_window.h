// The settings window: the brand header over five tabs (General,
// Locations, Performance, Desktop Indexer, Privacy). One window per run,
// built at the first show() and kept: closing it only hides it, and the next
// show() brings the same window back where the user left it, on the tab
// given or else the tab last chosen. Main thread.
//
//   SettingsWindowController settings(SettingsServices::forApplication(&grabber, &reach, &windows, &commands));
//   settings.show(indexer);                 // "Settings…"
//   settings.show(indexer, "spotlight");    // "Replace Desktop Search…"
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/published.h"
#include "app/settings/confirmation.h"
#include "app/settings/locations_tab.h"
#include "app/shell/reach.h"

class QTabWidget;
class QWidget;

namespace ferrow::app {

class AppSettings;
class AppUpdater;
class Commands;
class Executor;
class IndexMaintenance;
class KeyGrabber;
class KeyboardSettings;
class LoginItem;
class SettingsNav;
class SpotlightControl;
class SpotlightTabModel;
class WindowSystem;

// What the window's tabs work with. Everything pointed to must outlive the
// controller.
struct SettingsServices {
  AppSettings* settings = nullptr;
  AppUpdater* updater = nullptr;
  LoginItem* loginItem = nullptr;
  KeyboardSettings* keyboard = nullptr;
  SpotlightControl* spotlight = nullptr;
  Executor* workers = nullptr;  // the desktop indexer's blocking calls
  Executor* main = nullptr;     // their results
  KeyGrabber* grabber = nullptr;  // Ferrow's grabs, held off while a shortcut is recorded
  Confirm confirm = confirmInAlert;
  ChooseFolder chooseFolder = chooseFolderInDialog;
  std::function<std::optional<std::string>()> cloudDrive;
  std::function<void()> beep;
  const Published<Reach>* reach = nullptr;  // whether the shortcut is registered
  WindowSystem* windows = nullptr;  // the window manager's frame, for placing the window
  Commands* commands = nullptr;     // with them, the window has the application's menu bar

  // The application's: its settings, updater and desktop indexer control,
  // the XDG autostart entry, the desktop's keyboard settings, the settings'
  // own worker pool, alerts, the folder dialog and the desktop's bell.
  static SettingsServices forApplication(KeyGrabber* grabber, const Published<Reach>* reach, WindowSystem* windows,
                                         Commands* commands);
};

class SettingsWindowController {
 public:
  explicit SettingsWindowController(SettingsServices services);
  // For tests: a navigation of their own instead of SettingsNav::shared().
  SettingsWindowController(SettingsServices services, SettingsNav& nav);
  ~SettingsWindowController();
  SettingsWindowController(const SettingsWindowController&) = delete;
  SettingsWindowController& operator=(const SettingsWindowController&) = delete;

  // Selects `tab` first when given (an identifier of SettingsNav::tabs();
  // any other keeps the current tab), builds the window at the first call
  // (later calls ignore `indexer`), then shows it, raised and active,
  // wholly on the screen with its frame: centred the first time, then where
  // the user left it. `indexer` must outlive the controller.
  void show(IndexMaintenance& indexer, std::optional<QString> tab = std::nullopt);

  // None until the first show().
  QWidget* window() const { return window_.get(); }

 private:
  void build(IndexMaintenance& indexer);

  const SettingsServices services_;
  SettingsNav& nav_;
  std::unique_ptr<SpotlightTabModel> spotlightModel_;  // outlives the window's tabs
  std::unique_ptr<QWidget> window_;
  QTabWidget* tabs_ = nullptr;
  Subscription navObserved_;
};

}  // namespace ferrow::app
