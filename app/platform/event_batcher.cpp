/*
 * Builds one open batch through add(), which merges repeats by path, and hands it over in take(),
 * after which the owner must call delivered() before another can leave. Events arriving meanwhile
 * gather in the next batch, whose latency runs from its own first event.
 */
#include "app/platform/event_batcher.h"

#include <algorithm>

namespace ferrow::app {

namespace {

// Events a collapsed batch still carries as they are.
bool kept_when_collapsed(const StreamEvent& e) {
  return (e.flags & (stream_flags::kRootChanged | stream_flags::kHistoryDone)) != 0;
}

}  // namespace

EventBatcher::EventBatcher(std::vector<std::string> roots, Nanos latency, size_t maxPaths)
    : roots_(std::move(roots)), latency_(latency), maxPaths_(maxPaths) {}

void EventBatcher::add(StreamEvent event, SteadyTime now) {
  if (empty()) opened_ = now;
  maxId_ = std::max(maxId_, event.id);
  if (collapsed_) {
    if (kept_when_collapsed(event)) events_.push_back(std::move(event));
    return;
  }
  if (auto it = index_.find(event.path); it != index_.end()) {
    StreamEvent& first = events_[it->second];
    first.flags |= event.flags;
    first.id = std::max(first.id, event.id);
    return;
  }
  index_.emplace(event.path, events_.size());
  events_.push_back(std::move(event));
  // With a cap of 2, the third distinct path collapses the batch; repeats add nothing to index_.
  if (index_.size() > maxPaths_) collapse();
}

void EventBatcher::collapse() {
  collapsed_ = true;
  // The erase below shifts positions, so kept entries would point at the wrong events; add() no
  // longer consults the index once collapsed.
  index_.clear();
  std::erase_if(events_, [](const StreamEvent& e) { return !kept_when_collapsed(e); });
}

std::optional<SteadyTime> EventBatcher::dueAt() const {
  if (out_ || empty() || !opened_) return std::nullopt;
  return *opened_ + latency_;
}

std::optional<std::vector<StreamEvent>> EventBatcher::take(SteadyTime now) {
  auto due = dueAt();
  if (!due || now < *due) return std::nullopt;
  std::vector<StreamEvent> batch;
  if (collapsed_) {
    // maxId_ covers the discarded events too, since add() raises it before dropping them: ids 5,
    // 9, 7 give 9.
    for (const auto& root : roots_) batch.push_back({root, stream_flags::kUserDropped, maxId_});
  }
  batch.insert(batch.end(), std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  index_.clear();
  opened_.reset();
  maxId_ = 0;
  collapsed_ = false;
  out_ = true;
  return batch;
}

}  // namespace ferrow::app
