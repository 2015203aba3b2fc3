/*
 * Holds tasks back until a test asks for them and moves a virtual clock from one deadline to the
 * next. An executor keeps a queue of ready tasks and a list of delayed ones; the clock keeps the
 * time, a sequence counter and the attached executors. advance() finds the earliest due task among
 * them, sets the time to its deadline, has it moved to its executor's queue and drains the queues
 * before looking again. Neither mutex is held while a task runs, so tasks may post more work.
 */
#include "app/tests/support/manual_executor.h"

#include <algorithm>
#include <optional>

namespace ferrow::app::testing {

SteadyTime ManualClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

// One counter serves the executors on this clock, so tasks with equal deadlines run in the order
// they drew their numbers, even across executors.
uint64_t ManualClock::nextSeq() {
  std::lock_guard lock(mu_);
  return seq_++;
}

void ManualClock::attach(ManualExecutor* executor) {
  std::lock_guard lock(mu_);
  executors_.push_back(executor);
}

void ManualClock::detach(ManualExecutor* executor) {
  std::lock_guard lock(mu_);
  std::erase(executors_, executor);
}

void ManualClock::runUntilIdle() {
  // Passes repeat until one runs nothing, since a task on the last executor may post to the first,
  // which this pass has already emptied.
  for (bool ran = true; ran;) {
    ran = false;
    std::vector<ManualExecutor*> executors;
    {
      std::lock_guard lock(mu_);
      executors = executors_;
    }
    for (auto* executor : executors) {
      while (executor->runOne()) ran = true;
    }
  }
}

void ManualClock::advance(Nanos d) {
  const SteadyTime target = now() + d;
  runUntilIdle();
  for (;;) {
    std::vector<ManualExecutor*> executors;
    {
      std::lock_guard lock(mu_);
      executors = executors_;
    }
    ManualExecutor* next = nullptr;
    std::pair<SteadyTime, uint64_t> best{};
    for (auto* executor : executors) {
      auto e = executor->earliest();
      // A deadline equal to the target counts. With tasks due at 2s and 5s, advance(5s) stops at
      // 2s and then 5s; if the first one delays another by 1s, that runs at 3s, in between.
      if (e && e->first <= target && (!next || *e < best)) {
        next = executor;
        best = *e;
      }
    }
    if (!next) break;
    {
      std::lock_guard lock(mu_);
      now_ = std::max(now_, best.first);
    }
    next->release(best.first, best.second);
    runUntilIdle();
  }
  std::lock_guard lock(mu_);
  // Crosses what is left after the last deadline. Taking the maximum keeps time from going back if
  // a task called advance() itself and went further.
  now_ = std::max(now_, target);
}

ManualExecutor::ManualExecutor(ManualClock& clock) : clock_(&clock) { clock_->attach(this); }

ManualExecutor::ManualExecutor()
    : own_clock_(std::make_unique<ManualClock>()), clock_(own_clock_.get()) {
  clock_->attach(this);
}

ManualExecutor::~ManualExecutor() { clock_->detach(this); }

void ManualExecutor::post(Task task) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(task));
}

DelayedTask ManualExecutor::postAfter(Nanos delay, Task task) {
  auto [handle, wrapped] = DelayedTask::wrap(std::move(task));
  // A negative delay counts as zero, yet the task still waits for advance(); runUntilIdle() does
  // not release delayed tasks.
  const auto due = now() + std::max(delay, Nanos::zero());
  const auto seq = clock_->nextSeq();
  std::lock_guard lock(mu_);
  delayed_.push_back(Delayed{due, seq, std::move(wrapped)});
  return handle;
}

bool ManualExecutor::runOne() {
  Task task;
  {
    std::lock_guard lock(mu_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task();
  return true;
}

std::optional<std::pair<SteadyTime, uint64_t>> ManualExecutor::earliest() const {
  std::lock_guard lock(mu_);
  std::optional<std::pair<SteadyTime, uint64_t>> best;
  for (const auto& d : delayed_) {
    std::pair key{d.due, d.seq};
    if (!best || key < *best) best = key;
  }
  return best;
}

void ManualExecutor::release(SteadyTime due, uint64_t seq) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(delayed_.begin(), delayed_.end(),
                         [&](const Delayed& d) { return d.due == due && d.seq == seq; });
  if (it == delayed_.end()) return;
  queue_.push_back(std::move(it->task));
  delayed_.erase(it);
}

size_t ManualExecutor::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

size_t ManualExecutor::delayed() const {
  std::lock_guard lock(mu_);
  return delayed_.size();
}

std::optional<Nanos> ManualExecutor::nextDelay() const {
  auto e = earliest();
  if (!e) return std::nullopt;
  return std::max(e->first - now(), Nanos::zero());
}

}  // namespace ferrow::app::testing
