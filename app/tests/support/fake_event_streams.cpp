/*
 * Opens event streams that exist only in memory and keeps a record of each, so a test can feed
 * events and limit reports to whatever opened them. The opener's handle and the record share the
 * stopped flag and the rewatch list through shared pointers, so either may outlive the other.
 * Deliveries go through the stream's executor and check the flag when they run, not when they are
 * posted.
 */
#include "app/tests/support/fake_event_streams.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ferrow::app::testing {

namespace {

class FakeStream final : public EventStream {
 public:
  FakeStream(std::shared_ptr<std::atomic<bool>> stopped, std::shared_ptr<std::vector<std::string>> rewatched)
      : stopped_(std::move(stopped)), rewatched_(std::move(rewatched)) {}
  ~FakeStream() override { stop(); }
  void stop() override { stopped_->store(true); }
  void rewatch(const std::string& path) override {
    if (!stopped_->load()) rewatched_->push_back(path);
  }

 private:
  std::shared_ptr<std::atomic<bool>> stopped_;
  std::shared_ptr<std::vector<std::string>> rewatched_;
};

}  // namespace

OpenedStream FakeEventStreams::open(StreamOptions options, StreamHandler handler) {
  std::lock_guard lock(mu_);
  // A refusal is used up by one open() and comes before the empty-roots check. It leaves no
  // record, so opened() does not grow.
  if (refuse_) {
    refuse_ = false;
    return {nullptr, std::exchange(refuseLimit_, std::nullopt)};
  }
  if (options.roots.empty()) return {};
  Stream& s = streams_.emplace_back(Stream{std::move(options), std::move(handler)});
  return {std::make_unique<FakeStream>(s.stopped, s.rewatched), std::nullopt};
}

void FakeEventStreams::refuseNext(std::optional<std::string> limit) {
  std::lock_guard lock(mu_);
  refuse_ = true;
  refuseLimit_ = std::move(limit);
}

size_t FakeEventStreams::opened() const {
  std::lock_guard lock(mu_);
  return streams_.size();
}

FakeEventStreams::Stream& FakeEventStreams::at(size_t i) {
  std::lock_guard lock(mu_);
  return streams_.at(i);
}

FakeEventStreams::Stream& FakeEventStreams::latestOver(const std::string& root) {
  std::lock_guard lock(mu_);
  // Newest first: when a root was opened twice, the later stream is found.
  for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) {
    if (std::ranges::find(it->options.roots, root) != it->options.roots.end()) return *it;
  }
  ADD_FAILURE() << "no stream over " << root;
  // ADD_FAILURE records the failure but does not return, so the reference still needs an object
  // that outlives the call.
  static Stream none;
  return none;
}

size_t FakeEventStreams::running() const {
  std::lock_guard lock(mu_);
  return std::ranges::count_if(streams_, [](const Stream& s) { return !s.stopped->load(); });
}

void FakeEventStreams::push(Stream& stream, std::vector<StreamEvent> events) {
  // The task holds its own copies and not the Stream reference. A stop() between posting and
  // running drops the batch.
  stream.options.executor->post([stopped = stream.stopped, handler = stream.handler, events = std::move(events)] {
    if (!stopped->load()) handler(events);
  });
}

void FakeEventStreams::limit(Stream& stream, std::string text) {
  stream.options.executor->post([stopped = stream.stopped, on_limit = stream.options.onLimit, text = std::move(text)] {
    if (!stopped->load() && on_limit) on_limit(text);
  });
}

}  // namespace ferrow::app::testing
