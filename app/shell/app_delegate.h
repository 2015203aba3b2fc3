// The application delegate: the one object that owns the application's
// long-lived parts and wires them together. It opens the index (a damaged
// one it offers to move aside for a new one; otherwise it says why it
// cannot and ends with status 1), creates the indexer, the launcher and
// the windows, shows the tray icon with its menu, registers the global hot
// keys, follows the settings, the power-off notice and mounted volumes, and
// finally starts indexing (or shows the first-run window); a start by the
// user on a desktop without a tray then shows the launcher, so that the user
// sees it started (a start at login stays quiet). It carries out
// the menu commands and decides what quitting means: while the
// keep-in-tray setting is on and a tray exists, Quit hides every window and
// leaves the process running, unless the user chose "Quit Ferrow
// Completely", the session is ending, or a signal asked.
//
// Ending: the first-run window is told first, then the launcher's hot key
// is released, the indexer shut down and the search and statistics workers
// waited for (5 s at most); then the event loop ends. The Core goes with the
// delegate, after every part that holds it, so the engine is closed after
// its last call. When a worker is still inside the engine, the process must
// end without destroying the delegate (engineReleased() says so): destroying
// it would close the engine under that call, while ending mid-call leaves the
// index whole.
//
// Main thread only. Every task it posts holds it weakly.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/platform/active_window.h"
#include "app/platform/executor.h"
#include "app/platform/key_grabber.h"
#include "app/platform/published.h"
#include "app/shell/app_parts.h"
#include "app/shell/app_settings.h"
#include "app/shell/commands.h"
#include "app/shell/finder_key.h"
#include "app/shell/hot_key.h"
#include "app/shell/reach.h"
#include "app/shell/status_menu.h"

namespace ferrow::app {

enum class QuitReason {
  kNone,    // the user's own quit: a menu, Ctrl+Q, Qt's quit
  kSystem,  // SIGTERM, SIGHUP or SIGINT: always ends the process
};

class AppDelegate {
 public:
  // A burst of settings writes reaches the indexer once, this long after the last.
  static constexpr std::chrono::milliseconds kSettingsDebounce{600};
  // How long the end waits for the workers that hold the Core.
  static constexpr std::chrono::seconds kWorkerWait{5};

  struct Setup {
    AppSettings& settings;
    AppParts& parts;
    AppProcess& process;
    Executor& main;  // the main thread's: debounce, queued retitling, hot-key presses
    std::unique_ptr<KeyGrabber> grabber;
    std::unique_ptr<ActiveWindow> activeWindow;
    // The desktop started Ferrow at login (the autostart entry), not the user.
    bool startedAtLogin = false;
  };

  // Creates the settings, onboarding and help window controllers (no window
  // yet) and both hot keys; nothing is registered or observed.
  explicit AppDelegate(Setup setup);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The launch sequence; once, on the event loop's first turn.
  void launch();
  // Every way to quit ends here; ends the process or hides it into the tray.
  void requestQuit(QuitReason reason = QuitReason::kNone);
  // From now on every quit ends the process (the session is ending, or an
  // update restarts the application). Never undone.
  void noteSessionEnding() { reallyQuitting_ = true; }
  // A second launch asked this one to come forward.
  void reopen();

  // False after an end that found a worker inside the engine: the process
  // must then end without destroying the delegate.
  bool engineReleased() const { return engineReleased_; }

  // What the menus send; the windows' menu bars are built over it.
  Commands& commands() { return commands_; }
  // The grabs a shortcut recorder holds off while it records.
  KeyGrabber& keyGrabber() { return *grabber_; }

  // The shortcut as the windows that name it show it, and whether a tray
  // exists; kept current from the end of the launch.
  const Published<Reach>& reach() const { return reach_; }

  // State, for the menus and for tests.
  bool hotKeyRegistered() const { return hotKeyRegistered_; }
  bool reallyQuitting() const { return reallyQuitting_; }
  // Whether Quit hid the application: only the tray and the hot keys reach it.
  bool hiddenInTray() const { return hiddenInTray_; }
  StatusMenu* statusMenu() const { return statusMenu_.get(); }

 private:
  bool openIndex();
  std::shared_ptr<Core> recoverIndex(const std::string& path);
  void createParts(std::shared_ptr<Core> core);
  void setUpStatusItem();
  void setCommands();
  void registerLauncherKey();
  void registerConfiguredKey();
  void launcherKeyLost();
  // The user turned to Ferrow (a window or the launcher shown, the
  // application activated): a shortcut refused or lost earlier is tried
  // again, as the other application may have let it go meanwhile, and the
  // tray is asked again.
  void userTurnedToFerrow();
  void showLauncher(uint32_t x_time);
  void showWhenStartedByUser();
  void showLauncherWithoutTray();
  void startIndexingOrOnboarding();
  void showOnboarding();
  void settingsDidChange();
  void toggleLauncher(uint32_t x_time);
  void togglePause();
  void bringForward() { hiddenInTray_ = false; }
  void openSettings(std::optional<QString> tab);
  void hideIntoTray();
  void terminate(int status);
  bool shutDown();
  // Retitles the tray's menu and publishes the Reach.
  void refreshMenuTitles();
  HotKeyConfig configuredHotKey() const;

  AppSettings& settings_;
  AppParts& parts_;
  AppProcess& process_;
  Executor& main_;
  // The grabber before both hot keys: they release their grabs through it.
  std::unique_ptr<KeyGrabber> grabber_;
  std::unique_ptr<ActiveWindow> activeWindow_;
  const bool startedAtLogin_;
  HotKey launcherKey_;  // id 1
  HotKey finderHotKey_;  // id 2
  FinderKey finderKey_;
  Commands commands_;
  Published<Reach> reach_;  // before the windows that follow it

  // Made at launch. The Core is declared first so that it goes last, after
  // every part that holds it.
  std::shared_ptr<Core> core_;
  std::unique_ptr<IndexerPart> indexer_;
  std::unique_ptr<SearchPart> search_;
  std::unique_ptr<LauncherPart> launcher_;
  std::unique_ptr<DiagnosticsPart> diagnostics_;
  std::unique_ptr<VolumesPart> volumes_;
  // Made with the delegate; they may keep the indexer they were shown with.
  std::unique_ptr<SettingsWindowPart> settingsWindow_;
  std::unique_ptr<OnboardingPart> onboarding_;
  std::unique_ptr<HelpWindowPart> helpWindow_;
  std::unique_ptr<StatusMenu> statusMenu_;
  std::unique_ptr<Tray> tray_;  // shows statusMenu_'s menu
  Subscription powerOff_;
  Subscription activation_;
  QObject settingsContext_;  // the settings observers' connections

  DelayedTask settingsDebounce_;
  std::optional<HotKeyConfig> registeredHotKey_;  // also when its registration failed
  bool hotKeyRegistered_ = false;
  // The shortcut was written since the last settings change: registered
  // again even when it is the one held, as the user chose it anew.
  bool shortcutWritten_ = false;
  bool reallyQuitting_ = false;
  bool hiddenInTray_ = false;
  bool launched_ = false;
  bool onboardingShown_ = false;
  bool ending_ = false;
  bool engineReleased_ = true;
  std::shared_ptr<AppDelegate*> self_ = std::make_shared<AppDelegate*>(this);  // posted tasks hold it weakly
};

}  // namespace ferrow::app
