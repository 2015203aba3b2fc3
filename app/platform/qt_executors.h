// Executors over Qt: the main thread's event loop, and thread pools.
#pragma once

#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <memory>

#include "app/platform/executor.h"

namespace ferrow::app {

// Runs tasks on the thread of the Qt application object, in posting order
// (queued calls to one receiver are delivered first in, first out). Delayed
// tasks use precise timers of the event loop. Create it on the main thread
// after the application object; tasks posted after it is destroyed are
// dropped.
class MainThreadExecutor final : public Executor {
 public:
  MainThreadExecutor();
  ~MainThreadExecutor() override;

  void post(Task task) override;
  DelayedTask postAfter(Nanos delay, Task task) override;
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }

 private:
  std::unique_ptr<QObject> context_;  // receiver living on the main thread
};

// A pool of threads at a given priority (searches run on two of them: names
// at normal priority, contents below). Delayed tasks wait on `timer` (the
// main thread in the application) and are then posted here, so no pool
// thread ever sleeps through a delay. `timer` must outlive the pool's
// delayed tasks; tasks that fall due after the pool is gone are dropped.
class PoolExecutor final : public Executor {
 public:
  PoolExecutor(Executor& timer, int max_threads, QThread::Priority priority);
  // Waits for the running and queued tasks.
  ~PoolExecutor() override;

  void post(Task task) override;
  DelayedTask postAfter(Nanos delay, Task task) override;
  SteadyTime now() const override { return timer_.now(); }

  // Waits at most `timeout` for every task to finish; true when none is left.
  bool waitForDone(Nanos timeout);

 private:
  struct Inner;
  Executor& timer_;
  std::shared_ptr<Inner> inner_;  // delayed tasks hold it weakly
};

}  // namespace ferrow::app
