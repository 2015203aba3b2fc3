// What the application delegate creates and works with, each behind a small
// interface of its own: the running application makes the real objects
// (app/shell/system_parts.h), tests make fakes that record. A kind of object
// this build does not have makes a null part; the delegate then does without
// it, and the menu entries that would reach it stay disabled.
//
// Main thread only, like the delegate.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/executor.h"
#include "app/platform/key_grabber.h"
#include "app/platform/published.h"
#include "app/platform/tray.h"
#include "app/settings/index_maintenance.h"
#include "app/shell/commands.h"
#include "app/shell/core.h"
#include "app/shell/reach.h"
#include "app/shell/settings_snapshot.h"

namespace ferrow::app {

class AppUpdater;

// The indexing coordinator; the settings window deletes and rebuilds the
// index through it.
class IndexerPart : public IndexMaintenance {
 public:
  virtual void start() = 0;
  // Cancels indexing and stops its streams and queue; true when the queue
  // stopped, the one state in which the engine may be closed.
  virtual bool shutdown() = 0;
  virtual void settingsChanged(SettingsSnapshot snapshot) = 0;
  // Publishes the new isPausedByUser() through a task on the main executor.
  virtual void setPaused(bool paused) = 0;
  virtual bool isPausedByUser() const = 0;
};

// Holders of the Core whose worker threads may be inside an engine call.
class WorkerPart {
 public:
  virtual ~WorkerPart() = default;
  // Waits at most `timeout` for the workers' running and queued calls; true
  // when none is left.
  virtual bool waitForWorkers(Nanos timeout) = 0;
};

// The launcher's search model with its worker pools.
class SearchPart : public WorkerPart {};

// The launcher panel.
class LauncherPart {
 public:
  virtual ~LauncherPart() = default;
  // Shows the panel in front with the keyboard focus; `x_time` is the X
  // time of the key press that asked for it (0: none).
  virtual void show(uint32_t x_time) = 0;
  // Hides the panel and the preview; with `deactivate`, also gives the
  // focus back to the application the user was in.
  virtual void hide(bool deactivate) = 0;
  virtual bool isVisible() const = 0;
  // Whether the panel has the keyboard focus.
  virtual bool isActive() const = 0;
};

// The diagnostics window with its statistics worker.
class DiagnosticsPart : public WorkerPart {
 public:
  virtual void show() = 0;
};

class VolumesPart {
 public:
  virtual ~VolumesPart() = default;
  // Starts following mounts; the first verdicts reach the indexer at once.
  virtual void start() = 0;
};

class SettingsWindowPart {
 public:
  virtual ~SettingsWindowPart() = default;
  // Shows the window on `tab` ("general", "locations", "performance",
  // "spotlight", "privacy"), or on the tab last chosen.
  virtual void show(IndexerPart& indexer, std::optional<QString> tab) = 0;
};

class HelpWindowPart {
 public:
  virtual ~HelpWindowPart() = default;
  virtual void show() = 0;
};

class OnboardingPart {
 public:
  virtual ~OnboardingPart() = default;
  // Shows the first-run window, or brings it back while unfinished; the
  // user's finishing runs `on_finish` once.
  virtual void show(std::function<void()> on_finish) = 0;
  virtual bool finished() const = 0;
  // The quit path's notice, given before any window closes: a close from
  // now on is not the user's answer.
  virtual void shutDown() = 0;
};

// The factory of the parts, called by the delegate in its launch order.
class AppParts {
 public:
  virtual ~AppParts() = default;

  // With the delegate (no window is built until its first show). Each
  // titled window carries the menu bar of `commands`, and those that name
  // the launcher's shortcut follow `reach`; both outlive the windows.
  // `grabs` are held off while the settings record a shortcut.
  virtual std::unique_ptr<SettingsWindowPart> makeSettingsWindow(KeyGrabber& grabs, Commands& commands,
                                                                 const Published<Reach>& reach) = 0;
  virtual std::unique_ptr<OnboardingPart> makeOnboarding(Commands& commands, const Published<Reach>& reach) = 0;
  virtual std::unique_ptr<HelpWindowPart> makeHelpWindow(Commands& commands, const Published<Reach>& reach) = 0;

  // At launch. Null when the engine does not open.
  virtual std::shared_ptr<Core> openCore(const std::string& db_path) = 0;
  // When it did not: why (Core::probe), and moving a damaged index aside
  // for a new one (Core::setAside).
  virtual CoreResult<void> probeIndex(const std::string& db_path) = 0;
  virtual CoreResult<std::string> setIndexAside(const std::string& db_path) = 0;
  virtual std::unique_ptr<IndexerPart> makeIndexer(std::shared_ptr<Core> core, SettingsSnapshot settings) = 0;
  virtual std::unique_ptr<SearchPart> makeSearch(std::shared_ptr<Core> core) = 0;
  // `search` and `indexer` are the parts made before, possibly null; they
  // and `commands` (its menu button and the main menu's keys) outlive the
  // launcher.
  virtual std::unique_ptr<LauncherPart> makeLauncher(SearchPart* search, IndexerPart* indexer,
                                                     Commands& commands) = 0;
  virtual std::unique_ptr<DiagnosticsPart> makeDiagnostics(std::shared_ptr<Core> core, IndexerPart* indexer,
                                                           Commands& commands) = 0;
  // Calls `notice` when the computer goes down or the session ends, until
  // the subscription goes.
  virtual Subscription watchPowerOff(std::function<void()> notice) = 0;
  virtual std::unique_ptr<Tray> makeTray() = 0;
  // Reads the desktop indexer's state once, in the background.
  virtual void prefetchDesktopIndexer() = 0;
  virtual AppUpdater& updater() = 0;
  virtual std::unique_ptr<VolumesPart> makeVolumes(IndexerPart& indexer) = 0;

  // Commands. An empty function: this build cannot do it.
  virtual std::function<void()> feedback() = 0;
  virtual void openUrl(const QUrl& url) = 0;
};

// The process around the delegate: its environment, its windows as a whole,
// alerts and the end of the event loop.
class AppProcess {
 public:
  virtual ~AppProcess() = default;
  // Whether a test harness runs the process (the environment names
  // XCTestConfigurationFilePath): the launch then stands down.
  virtual bool underTestHarness() const = 0;
  // A modal alert; returns when the user dismissed it.
  virtual void alert(const QString& message, const QString& informative) = 0;
  // A modal alert with two buttons, `accept` the default and `reject` the
  // one Escape and closing choose; true when the user chose `accept`.
  virtual bool ask(const QString& message, const QString& informative, const QString& accept,
                   const QString& reject) = 0;
  // Ends the event loop with `status`.
  virtual void exit(int status) = 0;
  // Whether any window of the application is on screen.
  virtual bool anyWindowVisible() const = 0;
  // Hides every window of the application.
  virtual void hideWindows() = 0;
  // Brings the visible windows to the front, the last active one focused.
  virtual void raiseWindows() = 0;
  // Calls `activated` each time a window of the application becomes the
  // active one after none was, until the subscription goes.
  virtual Subscription watchActivation(std::function<void()> activated) = 0;
};

}  // namespace ferrow::app
