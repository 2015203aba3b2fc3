/*
 * Decides once, at construction, whether an update controller exists; after that, the setters
 * publish the automatic-check flag and forward calls only when there is a controller.
 */
#include "app/shell/app_updater.h"

#include <cstdlib>

namespace ferrow::app {

AppUpdater::AppUpdater(Setup setup) {
  // Leaving here keeps controller_ null and the flag at its initial true. An empty factory is
  // refused too, because calling an empty std::function throws.
  if (setup.underTestRun || !keyConfigured(setup.publicKey) || !setup.factory) return;
  controller_ = setup.factory();
  // The framework's stored choice wins over the initial value.
  if (controller_) setAutomaticChecks(controller_->automaticallyChecksForUpdates());
}

AppUpdater& AppUpdater::shared() {
  static AppUpdater updater(Setup{
      .publicKey = QStringLiteral(FERROW_UPDATE_PUBLIC_KEY),
      .underTestRun = std::getenv("XCTestConfigurationFilePath") != nullptr,
      .factory = [] { return std::unique_ptr<UpdateController>(); },  // no update framework here
  });
  return updater;
}

bool AppUpdater::keyConfigured(const QString& publicKey) {
  return !publicKey.isEmpty() && !publicKey.startsWith(QLatin1String("REPLACE"));
}

void AppUpdater::setAutomaticChecks(bool on) {
  automaticChecks_.set(on);
  // During construction this hands the controller back the value just read from it.
  if (controller_) controller_->setAutomaticallyChecksForUpdates(on);
}

void AppUpdater::setOnWillRestart(std::function<void()> notice) {
  if (controller_) controller_->setOnWillRestart(std::move(notice));
}

}  // namespace ferrow::app
