// The help window: how to open the search box (naming the current shortcut),
// what can be searched, the search modifiers with an example each, example
// queries, what each settings tab is for, permissions, and what to do when
// something goes wrong; then the PARLO card, "Send Feedback" and "Open the
// help page online". One per run, built on the first show() and kept;
// re-centred on every show().
//
// The shortcut paragraph follows the published Reach: a change of the
// shortcut, of whether it is registered, or of the tray while the window
// exists rewrites it at once.
//
// Main thread only. `reach` and `addresses` must outlive the controller.
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "app/platform/published.h"
#include "app/shell/reach.h"

class QWidget;

namespace ferrow::app {

class AddressOpener;
class Commands;
class WindowSystem;

// One search modifier: as typed (never translated), and what it does.
struct HelpModifier {
  const char* typed;
  const char* explanation;  // English; shown in the user's language
};
// The six modifiers, in the order shown, and the four example queries.
const std::vector<HelpModifier>& helpModifiers();
const std::vector<const char*>& helpExamples();

// The first paragraph: how to open the search box as things are now.
QString openingParagraph(const Reach& reach);

class HelpWindowController {
 public:
  // With `commands`, the window has the application's menu bar; `windows`
  // gives the window manager's frame, for placing the window.
  HelpWindowController(const Published<Reach>& reach, AddressOpener& addresses, Commands* commands = nullptr,
                       WindowSystem* windows = nullptr);
  ~HelpWindowController();
  HelpWindowController(const HelpWindowController&) = delete;
  HelpWindowController& operator=(const HelpWindowController&) = delete;

  // Builds the window the first time, centres it (its frame wholly on the
  // screen), brings it to the front.
  void show();

  // None until the first show().
  QWidget* window() const { return window_.get(); }

 private:
  void build();

  const Published<Reach>& reach_;
  AddressOpener& addresses_;
  Commands* commands_;
  WindowSystem* windows_;
  std::unique_ptr<QWidget> window_;
  Subscription following_;
};

}  // namespace ferrow::app
