// The General tab: the launcher's shortcut, Ctrl+F in the file manager,
// updates, launch at login and staying in the tray after Quit. The login
// switch shows what the desktop reports after each change, not what was
// asked, with the reason under it when a change failed. Without a tray
// Quit always ends Ferrow, so the tray switch is then disabled, shown off
// (the setting is kept for a tray that comes) and its caption says so; both
// follow a tray that comes or goes. Main thread.
#pragma once

#include <QWidget>

#include <functional>

#include "app/platform/published.h"
#include "app/shell/reach.h"

class QCheckBox;
class QLabel;

namespace ferrow::app {

class AppSettings;
class AppUpdater;
class ErrorLine;
class FormPage;
class HotKeyRecorder;
class KeyboardSettings;
class KeyGrabber;
class LoginItem;

class GeneralTab final : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    AppSettings& settings;
    AppUpdater& updater;
    LoginItem& loginItem;
    KeyboardSettings& keyboard;
    KeyGrabber* grabber = nullptr;  // none: no grabs to hold off while recording
    std::function<void()> beep;
    // Whether the shortcut is registered and a tray exists; none: nothing
    // said about the shortcut, and the tray taken as there.
    const Published<Reach>* reach = nullptr;
  };

  // Everything in `services` must outlive the tab.
  explicit GeneralTab(Services services, QWidget* parent = nullptr);

 private:
  void addShortcutSection(FormPage& page);
  void showShortcutState(const Reach& reach);
  void addUpdatesSection(FormPage& page);
  void addStartupSection(FormPage& page);
  void showTray(bool tray);
  void changeLaunchAtLogin(bool on);

  Services services_;
  HotKeyRecorder* recorder_ = nullptr;
  QLabel* shortcutHint_ = nullptr;
  Subscription shortcutState_;
  QCheckBox* launchAtLogin_ = nullptr;
  ErrorLine* loginError_ = nullptr;
  QCheckBox* keepInTray_ = nullptr;
  QLabel* keepCaption_ = nullptr;
  Subscription trayState_;
  Subscription automaticChecks_;
};

}  // namespace ferrow::app
