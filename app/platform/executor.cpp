/*
 * One shared atomic settles the race between running and cancelling a delayed task: whichever side
 * first moves it from kPending wins.
 */
#include "app/platform/executor.h"

namespace ferrow::app {

bool DelayedTask::cancel() {
  if (!state_) return false;
  int expected = kPending;
  return state_->compare_exchange_strong(expected, kCancelled);
}

bool DelayedTask::pending() const { return state_ && state_->load() == kPending; }

std::pair<DelayedTask, Task> DelayedTask::wrap(Task task) {
  auto state = std::make_shared<std::atomic<int>>(kPending);
  Task wrapped = [state, task = std::move(task)]() mutable {
    int expected = kPending;
    // A second call finds kStarted and does nothing.
    if (state->compare_exchange_strong(expected, kStarted)) task();
  };
  return {DelayedTask(std::move(state)), std::move(wrapped)};
}

}  // namespace ferrow::app
