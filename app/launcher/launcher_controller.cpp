/*
 * Runs the launcher panel's life: building it with its view, showing and hiding it, judging lost
 * focus and dispatching its keys. Callbacks that reach the controller go through a weak handle, so
 * a late one does nothing. A key press passes from the event filter to handle(), which asks
 * decideKey() for a command and runs it on the model or the view. Each show() starts a new
 * numbered showing; focus losses are judged after a delay and dropped if that number has moved on.
 */
#include "app/launcher/launcher_controller.h"

#include <QKeyEvent>
#include <QWidget>

#include "app/launcher/indexer_status.h"
#include "app/launcher/launcher_keys.h"
#include "app/launcher/launcher_panel.h"
#include "app/launcher/launcher_view.h"
#include "app/launcher/open_failure_dialog.h"
#include "app/launcher/panel_placement.h"
#include "app/launcher/quick_look_controller.h"
#include "app/launcher/search_model.h"
#include "app/platform/window_system.h"
#include "app/shell/main_menu.h"
#include "app/windows/window_placement.h"

namespace ferrow::app {
namespace {

using Weak = std::weak_ptr<LauncherController*>;

// The key monitor: key presses on the panel's window go through the
// controller's key table first. Passes everything on once the controller
// is gone.
class KeyMonitor final : public QObject {
 public:
  explicit KeyMonitor(Weak controller) : controller_(std::move(controller)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto self = controller_.lock();
    if (!self) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // True ends the event here, so the focused widget never sees a key that handle() consumed;
    // false lets it travel on.
    return (*self)->handle(key->key(), key->modifiers());
  }

 private:
  Weak controller_;
};

}  // namespace

LauncherController::LauncherController(SearchModel& model, IndexerStatus& indexer, LauncherServices services)
    : model_(model),
      services_(std::move(services)),
      panel_(std::make_unique<LauncherPanel>()),
      self_(std::make_shared<LauncherController*>(this)) {
  view_ = new LauncherView(model_, indexer,
                           {services_.main, services_.icons, services_.workspace, services_.home, services_.commands},
                           panel_.get());
  panel_->setContent(view_);
  panel_->setWindowTitle(QStringLiteral("Ferrow"));
  key_monitor_ = std::make_unique<KeyMonitor>(Weak(self_));
  services_.quickLook.setPanel(panel_.get());

  // The model and the workspace outlive the controller and may keep these callbacks, so they hold
  // the weak handle and not `this`.
  const Weak weak = self_;
  panel_->onEscape = [weak] {
    if (auto self = weak.lock()) (*self)->hide(true);
  };
  panel_->onResignKey = [weak] {
    if (auto self = weak.lock()) (*self)->afterFocusSettles(&LauncherController::panelLostKey);
  };
  model_.onDismiss = [weak] {
    if (auto self = weak.lock()) (*self)->hide(false);
  };
  model_.onQuickLook = [weak](const std::string& path) {
    if (auto self = weak.lock()) (*self)->toggleQuickLook(path);
  };
  // Captures the indexer itself, with no weak handle to expire, which is why the destructor has to
  // clear this callback.
  model_.onIndexFault = [&indexer](IndexFault fault) { indexer.noteIndexFault(fault); };
  deactivation_ = services_.windows.observeDeactivation([weak] {
    if (auto self = weak.lock()) (*self)->afterFocusSettles(&LauncherController::applicationLostFocus);
  });
  services_.workspace.setOpenFailureHandler([weak](OpenFailure failure) {
    if (auto self = weak.lock()) (*self)->showOpenFailure(std::move(failure));
  });
}

LauncherController::~LauncherController() {
  services_.workspace.setOpenFailureHandler(nullptr);
  model_.onIndexFault = nullptr;  // the indexer's status may go with the controller's owner
  // Expires every weak handle before the rest is taken down, so an event raised by the steps below
  // or by the panel's destruction finds no controller. The filter must come off while panel and
  // monitor both still exist.
  self_.reset();
  removeKeyMonitor();
  delete open_failure_.data();
}

OpenFailureDialog* LauncherController::openFailure() const { return open_failure_.data(); }

void LauncherController::showOpenFailure(OpenFailure failure) {
  if (open_failure_) open_failure_->close();
  open_failure_ = new OpenFailureDialog(std::move(failure), services_.workspace);
  // Sized first, because centring depends on the final size.
  open_failure_->adjustSize();
  placeOnScreen(*open_failure_, &services_.windows, Placement::kCentred);
  open_failure_->show();
  open_failure_->raise();
  open_failure_->activateWindow();
}

bool LauncherController::isPanelVisible() const { return services_.windows.isVisible(*panel_); }

bool LauncherController::isPanelKey() const { return services_.windows.keyWindow() == panel_.get(); }

void LauncherController::show(uint32_t user_time) {
  // Voids the focus checks still waiting: a loss seen in showing 3 is dropped once this makes it
  // 4.
  ++showing_;
  model_.setQuery({});
  model_.clearNotice();
  model_.bumpFocusToken();
  placePanel();
  // Has to come before present(), which gives the panel the keyboard; afterwards the outside
  // window would no longer be the focused one.
  services_.windows.rememberOutsideFocus();
  panel_->setCompositing(services_.windows.isCompositing());
  services_.windows.present(*panel_, user_time);
  installKeyMonitor();
}

void LauncherController::placePanel() {
  WindowSystem& ws = services_.windows;
  if (const auto frame = ferrow::app::placePanel(ws.cursorPos(), ws.screens(), ws.primaryScreen(), panel_->size())) {
    panel_->setGeometry(*frame);
  }
}

void LauncherController::closePreview() {
  if (services_.quickLook.isVisible()) services_.quickLook.close();
}

void LauncherController::orderOut() {
  removeKeyMonitor();
  closePreview();
  services_.windows.orderOut(*panel_);
}

void LauncherController::hide(bool deactivate) {
  orderOut();
  if (deactivate && !otherTitledWindowVisible()) services_.windows.hideApplication();
}

// A visible top-level of the application with a title, other than the panel,
// the preview and popups (menus, the popover).
bool LauncherController::otherTitledWindowVisible() const {
  for (QWidget* w : services_.windows.visibleWindows()) {
    if (w == panel_.get() || w == services_.quickLook.window()) continue;
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    if (!w->windowTitle().isEmpty()) return true;
  }
  return false;
}

// The preview and the popover keep the panel shown, and so do the panel's
// own menus, which take the keyboard only while they are open.
bool LauncherController::keyWindowKeepsPanel() const {
  QWidget* key = services_.windows.keyWindow();
  if (!key) return false;
  if (key == panel_.get() || key == services_.quickLook.window() || key == view_->popover()) return true;
  // A menu counts as the panel's own when its parent widget sits in the panel's window; a popup
  // without a parent does not.
  return key->windowType() == Qt::Popup && key->parentWidget() && key->parentWidget()->window() == panel_.get();
}

// The number is copied now and compared when the delay ends, so `check` runs only if the
// controller still lives and show() was not called in between. hide() does not change the number,
// so each check tests for itself whether the panel is visible.
void LauncherController::afterFocusSettles(void (LauncherController::*check)()) {
  services_.main.postAfter(kFocusSettle, [weak = Weak(self_), showing = showing_, check] {
    auto self = weak.lock();
    if (self && (*self)->showing_ == showing) ((*self)->*check)();
  });
}

void LauncherController::applicationLostFocus() {
  // A window of ours with the keyboard again means the loss was over before
  // it was judged.
  if (isPanelVisible() && services_.windows.keyWindow() == nullptr) hide(false);
}

// Only orders the panel out, without hideApplication(): the keyboard has already left the panel,
// so there is no focus to hand back. Having no key window at all counts as a loss too.
void LauncherController::panelLostKey() {
  if (!isPanelVisible() || keyWindowKeepsPanel()) return;
  orderOut();
}

void LauncherController::installKeyMonitor() {
  // show() may run again while the panel is already up; the flag keeps one install matched by one
  // removal.
  if (key_monitor_installed_) return;
  services_.windows.installWindowFilter(*panel_, *key_monitor_);
  key_monitor_installed_ = true;
}

void LauncherController::removeKeyMonitor() {
  if (!key_monitor_installed_) return;
  services_.windows.removeWindowFilter(*panel_, *key_monitor_);
  key_monitor_installed_ = false;
}

void LauncherController::toggleQuickLook(const std::string& path) {
  if (services_.quickLook.isVisible()) {
    services_.quickLook.close();
  } else {
    services_.quickLook.show(path);
  }
}

bool LauncherController::handle(int key, Qt::KeyboardModifiers modifiers) {
  // Return on the focused menu button presses it, as Space does.
  const bool plain = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  // Has to precede the key table, where a plain Return means kOpen and would open the selected
  // item instead.
  if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter) && view_->menuButtonHasFocus()) {
    view_->openMenu();
    return true;
  }
  const auto selected = model_.selectedItem();
  const KeyDecision decision =
      decideKey(key, modifiers, {view_->isComposing(), view_->fieldHasSelectedText(), selected.has_value()});
  switch (decision.command) {
    case LauncherCommand::kNone: break;
    case LauncherCommand::kColumnLeft: model_.moveColumn(-1); break;
    case LauncherCommand::kColumnRight: model_.moveColumn(1); break;
    case LauncherCommand::kRowDown: model_.moveRow(1); break;
    case LauncherCommand::kRowUp: model_.moveRow(-1); break;
    case LauncherCommand::kOpen: model_.openSelected(); break;
    case LauncherCommand::kReveal: model_.revealSelected(); break;
    case LauncherCommand::kHide: hide(true); break;
    case LauncherCommand::kQuickLook:
      // `selected` holds a value here: decideKey() returns kQuickLook only when hasSelectedItem is
      // set.
      if (model_.onQuickLook) model_.onQuickLook(selected->path);
      break;
    case LauncherCommand::kCopyPath: model_.copySelectedPath(); break;
    case LauncherCommand::kOpenMenu: view_->openMenu(); break;
  }
  const LauncherCommand c = decision.command;
  if (c == LauncherCommand::kColumnLeft || c == LauncherCommand::kColumnRight || c == LauncherCommand::kRowDown ||
      c == LauncherCommand::kRowUp) {
    view_->announceSelection();
  }
  // A consumed key need not carry a command: Ctrl+Y with nothing selected gives kNone and stops
  // here, before the menu's keys.
  if (decision.consumed) return true;
  // An input method that is composing keeps every key.
  return services_.commands && !view_->isComposing() && runMenuKey(*services_.commands, key, modifiers);
}

}  // namespace ferrow::app
