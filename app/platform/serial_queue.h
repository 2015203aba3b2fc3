// A serial queue: one thread of its own that runs posted tasks in order, and
// delayed tasks when they fall due on the monotonic clock. The indexing
// coordinator does all its work on one, so the engine never sees two indexing
// calls from it at once.
//
// Priority is set once, on the queue's thread, when it starts: a nice value
// and, when asked, the lowest best-effort I/O priority, so background
// indexing yields to what the user is doing.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/executor.h"

namespace ferrow::app {

struct QueuePriority {
  int nice = 0;              // added to the process's nice value for this thread
  bool lowest_io = false;    // best-effort class, level 7
};

class SerialQueue final : public Executor {
 public:
  explicit SerialQueue(std::string name, QueuePriority priority = {});
  // Stops like shutdown() with no time limit: the queued tasks run, the
  // delayed ones are dropped.
  ~SerialQueue() override;
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(Task task) override;
  DelayedTask postAfter(Nanos delay, Task task) override;
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }

  // Runs `task` on the queue and waits for it. Called on the queue's own
  // thread it runs at once (waiting would never end). After shutdown it
  // does nothing.
  void sync(Task task);

  // True on the queue's own thread.
  bool isCurrent() const;

  // Refuses new tasks, drops the delayed ones, lets the queued ones finish
  // and joins the thread, waiting at most `timeout`. True when the thread
  // was joined; false leaves it running detached (it ends on its own once
  // its current task returns). Idempotent; the first call's answer stands
  // for the rest.
  bool shutdown(Nanos timeout);

 private:
  struct Delayed {
    SteadyTime due;
    uint64_t seq;  // keeps equal deadlines in posting order
    Task task;
  };
  struct State;

  static void run(std::shared_ptr<State> state, QueuePriority priority);

  std::shared_ptr<State> state_;  // shared with the thread, which may outlive us
  std::thread thread_;
  bool shut_down_ = false;
  bool joined_ = false;
};

}  // namespace ferrow::app
