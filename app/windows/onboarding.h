// The first-run window. While the stored flag `onboardingDone` is unset, the
// shell shows it at launch instead of starting the indexer; finishing sets
// the flag and calls the shell's `onFinish`, which starts indexing.
//
// Two things finish it, each at most once in all: the main button ("Get
// Started", also Return), once the folders have been listed;
// and the user closing the window. Once the shell has given its shut-down
// notice, nothing finishes it any more: the close that quitting brings is not
// the user's answer, so the flag stays unset and the next start shows the
// window again. Escape does nothing; minimising is not closing.
//
// Main thread only. The store, the executors and `fs` must outlive the
// controller; a folder listing that returns after the controller is gone
// does nothing.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/platform/defaults_store.h"
#include "app/platform/executor.h"
#include "app/platform/published.h"
#include "app/shell/reach.h"
#include "app/windows/window_placement.h"
#include "platform/fs.h"

class QLabel;
class QPushButton;
class QWidget;

namespace ferrow::app {

class ClosableWindow;
class Commands;
class WindowSystem;

class OnboardingController {
 public:
  // `store` keeps the flag (AppSettings::store()); `pool` lists the folders
  // and `main` receives the answer. With `commands`, the window has the
  // application's menu bar.
  // `windows` gives the window manager's frame, for placing the window.
  OnboardingController(DefaultsStore& store, Executor& main, Executor& pool, Commands* commands = nullptr,
                       const platform::FileSystem& fs = platform::real_fs(), WindowSystem* windows = nullptr);
  ~OnboardingController();
  OnboardingController(const OnboardingController&) = delete;
  OnboardingController& operator=(const OnboardingController&) = delete;

  // Whether onboarding was finished, in this run or an earlier one.
  static bool done(const DefaultsStore& store);

  // Shows the window, built the first time; its first step names the
  // launcher's shortcut as `reach` has it (and says so when it is
  // unavailable), and mentions the tray only while one exists, following
  // `reach` while the window lives. `onFinish` replaces any earlier one.
  // Shown again while unfinished, it brings the same window back. Does
  // nothing once finished. `reach` outlives the controller.
  void show(const Published<Reach>& reach, std::function<void()> onFinish);

  // The shell's quit path calls this before any window closes.
  void shutDown();

  bool finished() const { return finished_; }
  // None until the first show().
  QWidget* window() const;

 private:
  void build();
  void showReach(const Reach& reach, Placement where);
  void startAsking();
  void folderListingReturned();
  void finish();

  DefaultsStore& store_;
  Executor& main_;
  Executor& pool_;
  Commands* commands_;
  const platform::FileSystem& fs_;
  WindowSystem* windows_;
  std::function<void()> onFinish_;
  bool finished_ = false;
  bool shuttingDown_ = false;
  std::unique_ptr<ClosableWindow> window_;
  QLabel* keyboardTitle_ = nullptr;
  QLabel* keyboardDetail_ = nullptr;
  Subscription following_;
  QPushButton* mainButton_ = nullptr;
  QLabel* asking_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // the listing's answer holds it weakly
};

}  // namespace ferrow::app
