// Fakes around the volume watcher: a mount table the test changes and a
// drive question the test answers.
#pragma once

#include <functional>
#include <vector>

#include "app/indexing/volume_alert.h"
#include "app/platform/mount_monitor.h"

namespace ferrow::app::testing {

class FakeMountMonitor final : public MountMonitor {
 public:
  std::vector<MountEntry> table;

  std::vector<MountEntry> start(Executor& executor, Handler handler) override {
    executor_ = &executor;
    handler_ = std::move(handler);
    return table;
  }
  // Posts the change as the real monitor does.
  void change(MountChange change) {
    executor_->post([handler = handler_, change = std::move(change)] { handler(change); });
  }

 private:
  Executor* executor_ = nullptr;
  Handler handler_;
};

class FakeVolumeQuestion final : public VolumeQuestion {
 public:
  struct Asked {
    QString driveName;
    QString usedSize;
    Answered answered;
  };
  std::vector<Asked> asked;

  void ask(QString driveName, QString usedSize, Answered answered) override {
    asked.push_back({std::move(driveName), std::move(usedSize), std::move(answered)});
  }
};

}  // namespace ferrow::app::testing
