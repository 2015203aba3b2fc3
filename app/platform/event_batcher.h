// Gathers the events of one stream into batches: the first event of a batch
// starts its latency, and the batch is handed out once that has passed and
// the batch before it has been delivered, so at most one batch ever waits on
// the consumer's queue. Events of one path are merged into the first (flags
// OR-ed, the largest id kept), which leaves the consumer's fold unchanged.
// More distinct paths than the cap turn the batch into one kUserDropped
// event per root, each with the batch's largest id; root-changed events and
// the history marker are kept as they are.
//
// A plain value: no clock and no lock of its own. Time is passed in; the
// owner serialises the calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/platform/event_stream.h"

namespace ferrow::app {

class EventBatcher {
 public:
  static constexpr size_t kMaxPaths = 100000;

  EventBatcher(std::vector<std::string> roots, Nanos latency, size_t maxPaths = kMaxPaths);

  void add(StreamEvent event, SteadyTime now);
  // When the open batch falls due; none while it is empty or a batch is out.
  std::optional<SteadyTime> dueAt() const;
  // The open batch, when it is due at `now` and no batch is out; it is out
  // until delivered().
  std::optional<std::vector<StreamEvent>> take(SteadyTime now);
  // The batch handed out last has reached its consumer.
  void delivered() { out_ = false; }

  bool empty() const { return events_.empty() && !collapsed_; }

 private:
  void collapse();

  std::vector<std::string> roots_;
  Nanos latency_;
  size_t maxPaths_;
  std::vector<StreamEvent> events_;                 // first-seen order
  std::unordered_map<std::string, size_t> index_;   // path -> position in events_
  std::optional<SteadyTime> opened_;                // first event of the open batch
  uint64_t maxId_ = 0;
  bool collapsed_ = false;
  bool out_ = false;
};

}  // namespace ferrow::app
