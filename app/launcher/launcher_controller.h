// The launcher: one floating panel holding the launcher view, shown under the
// mouse with the query field focused, hidden on Escape, after an action and
// when the keyboard goes elsewhere. While it is shown, one key monitor (an
// event filter on the panel's own window) turns the launcher's keys into
// model operations (launcher_keys.h); a key the launcher leaves goes to the
// application's main menu (Ctrl+, Settings, Ctrl+Q Quit…) as in every other
// Ferrow window, then to the focused widget.
//
// Hiding: the panel is also hidden when the application stops being active
// while it is shown; the preview and the item-info popover, which are the
// application's own windows, keep it shown.
//
// An open that comes to nothing after the panel has gone (no application for
// the file's type, or one that does not start) is said in a small window of
// its own (open_failure_dialog.h), centred with its frame on the screen; a
// later one replaces it.
//
// Use (main thread only):
//   LauncherController launcher(model, indexer, {main, windows, quickLook, icons, workspace, home});
//   launcher.show(x_time_of_the_key_press);   // hot key, tray, reopen
//   launcher.hide(/*deactivate=*/true);        // hot key while the panel is key
//   launcher.isPanelVisible(), launcher.isPanelKey()   // for the hot key's toggle
// Every object passed in must outlive the controller.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <Qt>

#include "app/platform/executor.h"
#include "app/platform/published.h"

namespace ferrow::app {

class Commands;
class IconCache;
class IndexerStatus;
class LauncherPanel;
class LauncherView;
class OpenFailureDialog;
class QuickLookController;
class SearchModel;
class WindowSystem;
class Workspace;
struct OpenFailure;

struct LauncherServices {
  Executor& main;                  // deferred work of the main thread
  WindowSystem& windows;
  QuickLookController& quickLook;  // the preview window
  IconCache& icons;
  Workspace& workspace;            // "Open With"
  std::string home;                // abbreviated to "~" in folder lines
  // The application's commands: the main menu's keys and the menu button.
  // None: neither.
  Commands* commands = nullptr;
};

class LauncherController {
 public:
  // Builds the panel and its view; nothing is shown. Installs the model's
  // onDismiss (hide without deactivating), onQuickLook (the preview toggle)
  // and onIndexFault (to the indexer). `indexer` outlives the controller.
  LauncherController(SearchModel& model, IndexerStatus& indexer, LauncherServices services);
  ~LauncherController();
  LauncherController(const LauncherController&) = delete;
  LauncherController& operator=(const LauncherController&) = delete;

  // Empties the query, refocuses the field, places the panel under the mouse,
  // shows it in front with the keyboard and installs the key monitor (once).
  // `user_time` is the X server time of the key press or click that asked
  // for it (0 when unknown), so that the window manager lets the panel take
  // the focus.
  void show(uint32_t user_time = 0);
  // Removes the key monitor, closes the preview, orders the panel out; with
  // `deactivate` and no other titled window of the application visible, the
  // focus goes back to the window that had it before show().
  void hide(bool deactivate);
  // Checked kFocusSettle after the panel stops being active: hides it unless
  // it is key again or the preview or the popover took the keyboard.
  void panelLostKey();

  // X reports a change of focus in two steps and Qt lets the focus go only
  // after a wait of its own, so a loss seen within moments of show() may
  // belong to the showing before it. A loss of the keyboard or of the
  // application's focus is therefore judged this long after it was seen,
  // and only while the panel is still in the showing it was seen in.
  static constexpr std::chrono::milliseconds kFocusSettle{150};

  void installKeyMonitor();
  void removeKeyMonitor();
  bool hasKeyMonitor() const { return key_monitor_installed_; }
  // The key table, then the main menu's keys; true when the key was consumed.
  bool handle(int key, Qt::KeyboardModifiers modifiers);

  bool isPanelVisible() const;
  bool isPanelKey() const;

  // The window saying why the last open came to nothing, while it is open.
  OpenFailureDialog* openFailure() const;

  LauncherPanel& panel() const { return *panel_; }
  LauncherView& view() const { return *view_; }

 private:
  void placePanel();
  bool otherTitledWindowVisible() const;
  bool keyWindowKeepsPanel() const;
  void closePreview();
  void orderOut();
  void toggleQuickLook(const std::string& path);
  // Runs `check` kFocusSettle from now if the panel is then still in the
  // showing it is in now.
  void afterFocusSettles(void (LauncherController::*check)());
  void applicationLostFocus();
  void showOpenFailure(OpenFailure failure);

  SearchModel& model_;
  LauncherServices services_;
  std::unique_ptr<LauncherPanel> panel_;
  LauncherView* view_;  // owned by the panel
  std::unique_ptr<QObject> key_monitor_;
  QPointer<OpenFailureDialog> open_failure_;  // deletes itself when closed
  bool key_monitor_installed_ = false;
  Subscription deactivation_;
  uint64_t showing_ = 0;  // counts show() calls
  // What callbacks and deferred work hold weakly.
  std::shared_ptr<LauncherController*> self_;
};

}  // namespace ferrow::app
