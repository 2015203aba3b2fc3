#include "app/platform/serial_queue.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <future>

namespace ferrow::app {

struct SerialQueue::State {
  std::string name;
  std::mutex mu;
  std::condition_variable wake;     // new work, or closing
  std::condition_variable stopped;  // the thread finished
  std::deque<Task> ready;           // guarded by mu
  std::vector<Delayed> delayed;     // a min-heap on (due, seq); guarded by mu
  uint64_t seq = 0;                 // guarded by mu
  bool closing = false;             // guarded by mu
  bool finished = false;            // guarded by mu
  std::thread::id thread_id;        // set before the first task runs
};

namespace {

bool later(const auto& a, const auto& b) {
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}

void apply_priority(const std::string& name, QueuePriority priority) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  if (priority.nice != 0) {
    // Per-thread on Linux: the nice value belongs to the thread id.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(current + priority.nice, 19));
  }
  if (priority.lowest_io) {
    constexpr int kWhoProcess = 1, kClassBestEffort = 2, kClassShift = 13, kLowest = 7;
    syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(tid),
            (kClassBestEffort << kClassShift) | kLowest);
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string name, QueuePriority priority)
    : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = std::thread([state = state_, priority, &started] {
    {
      std::lock_guard lock(state->mu);
      state->thread_id = std::this_thread::get_id();
    }
    started.set_value();
    run(state, priority);
  });
  ready.wait();
}

SerialQueue::~SerialQueue() { shutdown(Nanos::max()); }

void SerialQueue::run(std::shared_ptr<State> state, QueuePriority priority) {
  apply_priority(state->name, priority);
  std::unique_lock lock(state->mu);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    while (!state->delayed.empty() && state->delayed.front().due <= now) {
      std::pop_heap(state->delayed.begin(), state->delayed.end(), later<Delayed, Delayed>);
      state->ready.push_back(std::move(state->delayed.back().task));
      state->delayed.pop_back();
    }
    if (!state->ready.empty()) {
      Task task = std::move(state->ready.front());
      state->ready.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // its captures go before the lock is taken again
      lock.lock();
      continue;
    }
    if (state->closing) break;
    if (state->delayed.empty()) {
      state->wake.wait(lock);
    } else {
      // A copy: wait_until reads the time again after each wake-up, when a
      // postAfter may have grown the heap and moved its entries.
      const auto due = state->delayed.front().due;
      state->wake.wait_until(lock, due);
    }
  }
  state->finished = true;
  state->stopped.notify_all();
}

void SerialQueue::post(Task task) {
  {
    std::lock_guard lock(state_->mu);
    if (state_->closing) return;
    state_->ready.push_back(std::move(task));
  }
  state_->wake.notify_one();
}

DelayedTask SerialQueue::postAfter(Nanos delay, Task task) {
  auto [handle, wrapped] = DelayedTask::wrap(std::move(task));
  const auto due = now() + std::max(delay, Nanos::zero());
  {
    std::lock_guard lock(state_->mu);
    if (state_->closing) return handle;
    state_->delayed.push_back(Delayed{due, state_->seq++, std::move(wrapped)});
    std::push_heap(state_->delayed.begin(), state_->delayed.end(), later<Delayed, Delayed>);
  }
  state_->wake.notify_one();
  return handle;
}

bool SerialQueue::isCurrent() const {
  return std::this_thread::get_id() == state_->thread_id;
}

void SerialQueue::sync(Task task) {
  if (isCurrent()) {
    task();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  {
    std::lock_guard lock(state_->mu);
    if (state_->closing) return;
    state_->ready.push_back([&task, &done] {
      task();
      done.set_value();
    });
  }
  state_->wake.notify_one();
  finished.wait();
}

bool SerialQueue::shutdown(Nanos timeout) {
  if (shut_down_) return joined_;
  shut_down_ = true;
  std::vector<Delayed> dropped;
  bool finished = false;
  const bool from_own_thread = isCurrent();
  {
    std::unique_lock lock(state_->mu);
    state_->closing = true;
    dropped.swap(state_->delayed);
    state_->wake.notify_one();
    // A task of this queue cannot wait for its own thread to end.
    auto done = [this] { return state_->finished; };
    if (from_own_thread) {
      finished = false;
    } else if (timeout == Nanos::max()) {
      state_->stopped.wait(lock, done);
      finished = true;
    } else {
      finished = state_->stopped.wait_for(lock, timeout, done);
    }
  }
  dropped.clear();  // captures released outside the lock
  if (finished) {
    thread_.join();
    joined_ = true;
  } else {
    thread_.detach();
  }
  return joined_;
}

}  // namespace ferrow::app
