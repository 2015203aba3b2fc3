// Where work runs. Every component of the application takes the executors it
// uses as parameters, so that tests can hand it a manual executor on a
// virtual clock (app/tests/support/manual_executor.h) and run delays and
// debounces without sleeping.
//
// Contract shared by every executor:
// - post(): tasks run one after another in the order they were posted, as
//   long as the executor is serial (the main thread, a SerialQueue, a manual
//   executor); a pool runs them concurrently.
// - postAfter(): the task runs no earlier than `delay` from now() on this
//   executor's own clock; the returned handle cancels it until it starts.
// - post and postAfter may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace ferrow::app {

using Task = std::move_only_function<void()>;
using SteadyTime = std::chrono::steady_clock::time_point;
using Nanos = std::chrono::nanoseconds;

// Handle of one delayed task. Copies share the task. Thread-safe.
class DelayedTask {
 public:
  DelayedTask() = default;

  // Stops the task unless it has already started; true when this call stopped it.
  bool cancel();
  // True until the task has started or was cancelled.
  bool pending() const;

  // For executors: wraps `task` so that it runs at most once and not after
  // cancel(); the returned task does nothing when cancelled.
  static std::pair<DelayedTask, Task> wrap(Task task);

 private:
  enum State : int { kPending, kStarted, kCancelled };
  explicit DelayedTask(std::shared_ptr<std::atomic<int>> state) : state_(std::move(state)) {}
  std::shared_ptr<std::atomic<int>> state_;
};

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(Task task) = 0;
  virtual DelayedTask postAfter(Nanos delay, Task task) = 0;
  virtual SteadyTime now() const = 0;
};

}  // namespace ferrow::app
