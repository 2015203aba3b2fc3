// An update framework's controller for tests: an automatic-check flag, a
// count of checks, and a restart notice the test sends.
#pragma once

#include <functional>
#include <utility>

#include "app/shell/app_updater.h"

namespace ferrow::app::testing {

class FakeUpdateController final : public UpdateController {
 public:
  explicit FakeUpdateController(bool automatic = true) : automatic_(automatic) {}
  bool automaticallyChecksForUpdates() const override { return automatic_; }
  void setAutomaticallyChecksForUpdates(bool on) override { automatic_ = on; }
  void checkForUpdates() override { ++checks; }
  void setOnWillRestart(std::function<void()> notice) override { will_restart_ = std::move(notice); }

  // The framework is about to restart the application.
  void announceRestart() {
    if (will_restart_) will_restart_();
  }

  int checks = 0;

 private:
  bool automatic_;
  std::function<void()> will_restart_;
};

}  // namespace ferrow::app::testing
