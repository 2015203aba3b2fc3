// Software updates as the rest of the application sees them: whether an
// update controller exists at all, and the automatic-check flag the General
// tab's switch is bound to.
//
// This build has no update framework (packages update through apt), so the
// factory of the build makes no controller: "Check for Updates…" stays
// disabled and the switch only moves its own flag. The rule that decides
// whether the framework would be started is kept, for a build that has one.
// Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/platform/published.h"

namespace ferrow::app {

// The update framework's controller, started at creation.
class UpdateController {
 public:
  virtual ~UpdateController() = default;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
  // Shows the framework's own progress and result windows.
  virtual void checkForUpdates() = 0;
  // Called just before the framework ends the process to install an update.
  virtual void setOnWillRestart(std::function<void()> notice) = 0;
};

class AppUpdater {
 public:
  // Makes the started controller; null when the framework cannot.
  using ControllerFactory = std::function<std::unique_ptr<UpdateController>()>;

  struct Setup {
    QString publicKey;         // the feed's signing key
    bool underTestRun = false;  // the process runs under a test harness
    ControllerFactory factory;
  };

  // A controller is made only outside a test run and with a configured key.
  explicit AppUpdater(Setup setup);
  AppUpdater(const AppUpdater&) = delete;
  AppUpdater& operator=(const AppUpdater&) = delete;

  // The process's: the build's key (FERROW_UPDATE_PUBLIC_KEY), a test run
  // when XCTestConfigurationFilePath is in the environment, and the build's
  // factory, which makes none. Made on first use.
  static AppUpdater& shared();

  // Non-empty and not a placeholder beginning with "REPLACE".
  static bool keyConfigured(const QString& publicKey);

  UpdateController* controller() const { return controller_.get(); }

  // Initially true; with a controller, its flag from the moment it exists.
  bool automaticChecks() const { return automaticChecks_.get(); }
  // Tells `observer` of each change of automaticChecks().
  [[nodiscard]] Subscription observeAutomaticChecks(Published<bool>::Observer observer) {
    return automaticChecks_.observe(std::move(observer));
  }
  // Publishes `on`, then hands it to the controller when there is one.
  void setAutomaticChecks(bool on);

  // Calls `notice` before an update restarts the application (the next quit
  // must then end the process); never without a controller.
  void setOnWillRestart(std::function<void()> notice);

 private:
  Published<bool> automaticChecks_{true};
  std::unique_ptr<UpdateController> controller_;
};

}  // namespace ferrow::app
