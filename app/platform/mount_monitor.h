// Mounts and unmounts as they happen. The Linux monitor waits on
// /proc/self/mountinfo for POLLPRI on a thread of its own, reads the table
// again and posts the difference by mount id to an executor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/executor.h"
#include "app/platform/mount_table.h"

namespace ferrow::app {

class MountMonitor {
 public:
  using Handler = std::function<void(MountChange)>;
  virtual ~MountMonitor() = default;
  // Starts watching and returns the table that later changes are measured
  // against. Each change reaches `handler` on `executor`; none arrives after
  // the monitor is destroyed (destroy it on that executor's thread). Once.
  virtual std::vector<MountEntry> start(Executor& executor, Handler handler) = 0;
};

class ProcMountMonitor final : public MountMonitor {
 public:
  explicit ProcMountMonitor(std::string path = "/proc/self/mountinfo") : path_(std::move(path)) {}
  ~ProcMountMonitor() override;

  std::vector<MountEntry> start(Executor& executor, Handler handler) override;

  struct Shared;

 private:
  std::string path_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace ferrow::app
