// Fakes around the volume watcher: a mount table the test changes, a drive
// question the test answers, and preferences held in memory.
#pragma once

#include <functional>
#include <vector>

#include "app/indexing/volume_alert.h"
#include "app/indexing/volumes_watcher.h"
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

class FakeVolumePreferences final : public VolumePreferences {
 public:
  bool external = true;
  bool network = true;
  QVariant stored;

  bool indexExternal() const override { return external; }
  bool indexNetwork() const override { return network; }
  QVariant choices() const override { return stored; }
  void setChoices(const QVariantMap& choices) override { stored = choices; }
  void onChanged(std::function<void()> changed) override { changed_ = std::move(changed); }
  // A settings write.
  void write() {
    if (changed_) changed_();
  }

 private:
  std::function<void()> changed_;
};

}  // namespace ferrow::app::testing
