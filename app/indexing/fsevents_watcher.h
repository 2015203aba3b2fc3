// One file-system event stream over a list of folders (the contract is in
// app/platform/event_stream.h), made of one inotify instance and a reader
// thread of its own:
// - the reader places the watches (app/platform/inotify_tree.h) after open()
//   has returned, so a stream over a large tree does not hold up its
//   caller; a stream started from an id then reports every root, which
//   covers what changed meanwhile. The reader numbers
//   every event from EventIds and gathers them with an EventBatcher;
// - a due batch is posted to the stream's executor, at most one at a time;
//   every posted block first checks the stream's delivery token;
// - stop(), on that executor, clears the token, wakes the reader through an
//   eventfd and joins it, so nothing is delivered after it returns;
// - rewatch() hands the path to the reader, which places the watches once it
//   has read what the instance holds (the unmount's own records first).
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "app/platform/event_ids.h"
#include "app/platform/event_stream.h"

namespace ferrow::app {

class FSEventsWatcher final : public EventStream {
 public:
  using Event = StreamEvent;

  struct Hooks {
    // Runs on the reader thread before it reads the instance (a test holds
    // the reader with it until the kernel's queue overflows).
    std::function<void()> beforeRead;
    // Runs on the reader thread once the first watches are placed: from
    // then on every change is reported (tests wait for it).
    std::function<void()> placed;
  };

  // A running watcher, or none when the roots are empty or the system gives
  // no inotify instance (with the limit's text when one was reached).
  static OpenedStream open(StreamOptions options, StreamHandler handler, EventIds& ids = EventIds::process(),
                           Hooks hooks = {});

  ~FSEventsWatcher() override;
  void stop() override;
  void rewatch(const std::string& path) override;

  struct Shared;  // what the reader and the posted blocks share

 private:
  FSEventsWatcher(std::shared_ptr<Shared> shared, std::thread reader);

  std::shared_ptr<Shared> shared_;
  std::thread reader_;
  bool stopped_ = false;
};

// Opens FSEventsWatchers: the system's streams.
class FSEventsWatcherFactory final : public EventStreamFactory {
 public:
  explicit FSEventsWatcherFactory(EventIds& ids = EventIds::process(), FSEventsWatcher::Hooks hooks = {})
      : ids_(ids), hooks_(std::move(hooks)) {}
  OpenedStream open(StreamOptions options, StreamHandler handler) override {
    return FSEventsWatcher::open(std::move(options), std::move(handler), ids_, hooks_);
  }

 private:
  EventIds& ids_;
  FSEventsWatcher::Hooks hooks_;
};

}  // namespace ferrow::app
