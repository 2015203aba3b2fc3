// The diagnostics window: one per run, built on the first show() and kept
// (closing only hides it). Every show() starts the model's sampling; closing
// it, or hiding it (into the tray), stops it; minimising does not. Opened
// from "Diagnostics…" in the tray menu.
//
// Main thread only. The indexer's lines, the executors and `usage` must
// outlive the controller.
#pragma once

#include <memory>
#include <string>

#include "app/platform/executor.h"
#include "app/platform/process_usage.h"
#include "app/platform/published.h"
#include "app/shell/core.h"
#include "app/windows/closable_window.h"
#include "app/windows/diagnostics_model.h"

namespace ferrow::app {

class Commands;
class WindowSystem;

class DiagnosticsWindowController {
 public:
  // `indexer` holds the indexer's lines; `main` and `pool` are where the
  // model's timer and engine call run. With `commands`, the window has the
  // application's menu bar.
  DiagnosticsWindowController(std::shared_ptr<Core> core, IndexerLines& indexer, Executor& main, Executor& pool,
                              const ProcessUsage& usage, Commands* commands = nullptr,
                              WindowSystem* windows = nullptr);
  ~DiagnosticsWindowController();
  DiagnosticsWindowController(const DiagnosticsWindowController&) = delete;
  DiagnosticsWindowController& operator=(const DiagnosticsWindowController&) = delete;

  // Builds the window the first time (centred once; later it keeps its
  // place, moved back onto the screen where it sticks out, frame
  // included), starts sampling, and brings it to the front.
  void show();

  DiagnosticsModel& model() { return model_; }
  // None until the first show().
  QWidget* window() const { return window_.get(); }

 private:
  DiagnosticsModel model_;
  IndexerLines& indexer_;
  Executor& main_;
  Commands* commands_;
  WindowSystem* windows_;  // the window manager's frame, for placing the window
  std::unique_ptr<ClosableWindow> window_;  // after model_: goes first
};

}  // namespace ferrow::app
