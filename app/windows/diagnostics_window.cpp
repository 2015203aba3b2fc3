/*
 * Puts a scrolling DiagnosticsView into a window that is created once and reused, and ties the
 * model's sampling to whether that window is open. The controller owns both: the window's
 * callbacks stop the model, and each show() starts it again before placing and raising the window.
 */
#include "app/windows/diagnostics_window.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/shell/app_icon.h"
#include "app/shell/localized.h"
#include "app/windows/diagnostics_view.h"
#include "app/windows/window_placement.h"

namespace ferrow::app {

DiagnosticsWindowController::DiagnosticsWindowController(std::shared_ptr<Core> core, IndexerLines& indexer,
                                                         Executor& main, Executor& pool, const ProcessUsage& usage,
                                                         Commands* commands, WindowSystem* windows)
    : model_(std::move(core), main, pool, usage),
      indexer_(indexer),
      main_(main),
      commands_(commands),
      windows_(windows) {}

DiagnosticsWindowController::~DiagnosticsWindowController() = default;

void DiagnosticsWindowController::show() {
  // Taken before the build fills window_, because the placement after it still needs the answer.
  const bool first = !window_;
  if (first) {
    // Closed, or hidden into the tray: nobody sees the figures. Minimised,
    // the window keeps sampling.
    const auto stop = [this] { model_.stop(); };
    window_ = std::make_unique<ClosableWindow>(stop, stop);
    window_->setWindowTitle(localized("%1 Diagnostics").arg(QStringLiteral("Ferrow")));
    window_->setWindowIcon(appIcon());
    auto* scroll = new QScrollArea(window_.get());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // long paths wrap
    // The scroll area takes ownership of the view and is itself a child of the window, so the view
    // is destroyed with window_, before the model it refers to.
    scroll->setWidget(new DiagnosticsView(model_, indexer_, main_));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    addMenuBar(*layout, *window_, commands_);
    layout->addWidget(scroll);
    window_->setMinimumSize(480, 520);
    window_->resize(480, 520);
  }
  model_.start();
  placeOnScreen(*window_, windows_, first ? Placement::kCentred : Placement::kKept);
  bringToFront(*window_);
}

}  // namespace ferrow::app
