// Collects what a real event stream delivers, for tests that wait on the
// kernel: the handler runs on the stream's queue, the test thread waits with
// a deadline for the event it expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/event_stream.h"

namespace ferrow::app::testing {

// A stream over `roots` delivering on `executor` after `latency`.
inline StreamOptions streamOptions(std::vector<std::string> roots, Executor& executor,
                             Nanos latency = std::chrono::milliseconds(50)) {
  StreamOptions options;
  options.roots = std::move(roots);
  options.executor = &executor;
  options.latency = latency;
  return options;
}

class StreamCollector {
 public:
  StreamHandler handler() {
    return [this](std::vector<StreamEvent> batch) {
      std::lock_guard lock(mu_);
      batches_.push_back(std::move(batch));
      changed_.notify_all();
    };
  }
  std::function<void(std::string)> limitHandler() {
    return [this](std::string text) {
      std::lock_guard lock(mu_);
      limits_.push_back(std::move(text));
      changed_.notify_all();
    };
  }

  // Waits until a delivered event has `path` and every bit of `flags`.
  bool waitFor(const std::string& path, uint32_t flags = 0,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waitUntil([&] { return seen(path, flags); }, timeout);
  }
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, timeout, [&] {
      lock.unlock();
      const bool ok = done();
      lock.lock();
      return ok;
    });
  }

  bool seen(const std::string& path, uint32_t flags = 0) const {
    for (const auto& e : events()) {
      if (e.path == path && (e.flags & flags) == flags) return true;
    }
    return false;
  }
  std::vector<StreamEvent> events() const {
    std::lock_guard lock(mu_);
    std::vector<StreamEvent> all;
    for (const auto& b : batches_) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  std::vector<std::vector<StreamEvent>> batches() const {
    std::lock_guard lock(mu_);
    return batches_;
  }
  std::vector<std::string> limits() const {
    std::lock_guard lock(mu_);
    return limits_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::vector<StreamEvent>> batches_;
  std::vector<std::string> limits_;
};

}  // namespace ferrow::app::testing
