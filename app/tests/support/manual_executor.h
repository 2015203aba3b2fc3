// Executors that run nothing until the test says so, on a virtual clock:
// delays, debounces and retries are tested without sleeping.
//
//   ManualClock clock;
//   ManualExecutor main(clock), queue(clock);
//   queue.postAfter(60s, ...);
//   clock.advance(59s);   // nothing yet
//   clock.advance(1s);    // runs it, then whatever it posted
//
// Several executors may share one clock; advance() then runs their delayed
// tasks in deadline order across all of them. Tasks may be posted from any
// thread; they run only on the thread that calls advance()/runUntilIdle().
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/platform/executor.h"

namespace ferrow::app::testing {

class ManualExecutor;

class ManualClock {
 public:
  ManualClock() = default;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  SteadyTime now() const;
  // Moves time forward by `d` in steps, one per delayed task that falls due
  // on the way, and runs every executor until idle after each step.
  void advance(Nanos d);
  // Runs the posted tasks of every executor, and what they post, until none
  // is left. Time stands still.
  void runUntilIdle();

 private:
  friend class ManualExecutor;
  void attach(ManualExecutor* executor);
  void detach(ManualExecutor* executor);
  uint64_t nextSeq();

  mutable std::mutex mu_;
  SteadyTime now_{std::chrono::hours(1)};  // guarded by mu_; not zero, like a real clock
  uint64_t seq_ = 0;                        // guarded by mu_
  std::vector<ManualExecutor*> executors_;  // guarded by mu_
};

class ManualExecutor final : public Executor {
 public:
  explicit ManualExecutor(ManualClock& clock);
  ManualExecutor();  // on a clock of its own
  ~ManualExecutor() override;

  void post(Task task) override;
  DelayedTask postAfter(Nanos delay, Task task) override;
  SteadyTime now() const override { return clock_->now(); }

  void runUntilIdle() { clock_->runUntilIdle(); }
  void advance(Nanos d) { clock_->advance(d); }
  ManualClock& clock() { return *clock_; }

  // Tasks posted and not yet run.
  size_t queued() const;
  // Delayed tasks not yet due (cancelled ones included until they fall due).
  size_t delayed() const;
  // Time until the earliest delayed task falls due, if any.
  std::optional<Nanos> nextDelay() const;

 private:
  friend class ManualClock;
  struct Delayed {
    SteadyTime due;
    uint64_t seq;
    Task task;
  };
  bool runOne();                                  // one posted task
  std::optional<std::pair<SteadyTime, uint64_t>> earliest() const;
  void release(SteadyTime upto, uint64_t seq);    // moves one due task to the queue

  std::unique_ptr<ManualClock> own_clock_;
  ManualClock* clock_;
  mutable std::mutex mu_;
  std::deque<Task> queue_;        // guarded by mu_
  std::vector<Delayed> delayed_;  // guarded by mu_
};

}  // namespace ferrow::app::testing
