// Event streams a test drives: every stream opened is recorded with its options
// and whether it was stopped, and the test pushes batches into it, which
// reach the handler on the stream's executor as a real stream's would
// (nothing once the stream is stopped).
//
//   FakeEventStreams streams;
//   ... the code under test opens streams ...
//   auto& roots = streams.latestOver("/home/u");
//   EXPECT_EQ(roots.options.since, 42u);
//   streams.push(roots, {{"/home/u/a.txt", 0, 43}});
//   queue.runUntilIdle();
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/event_stream.h"

namespace ferrow::app::testing {

class FakeEventStreams final : public EventStreamFactory {
 public:
  struct Stream {
    StreamOptions options;
    StreamHandler handler;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    // The paths given to rewatch(), in order (the stream's executor only).
    std::shared_ptr<std::vector<std::string>> rewatched = std::make_shared<std::vector<std::string>>();
  };

  OpenedStream open(StreamOptions options, StreamHandler handler) override;

  // The next open() gives no stream, with this limit text (none: no text).
  void refuseNext(std::optional<std::string> limit);

  size_t opened() const;
  Stream& at(size_t i);
  // The latest stream whose roots include `root`; fails the test when none.
  Stream& latestOver(const std::string& root);
  // Streams opened and not stopped.
  size_t running() const;

  // Posts the batch to the stream's executor; dropped there once stopped.
  void push(Stream& stream, std::vector<StreamEvent> events);
  // Posts a limit report as a stream that reached a system limit does.
  void limit(Stream& stream, std::string text);

 private:
  mutable std::mutex mu_;
  std::deque<Stream> streams_;  // stable addresses
  bool refuse_ = false;
  std::optional<std::string> refuseLimit_;
};

}  // namespace ferrow::app::testing
