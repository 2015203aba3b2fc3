#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/indexing/fsevents_watcher.h"
#include "app/platform/serial_queue.h"
#include "app/tests/indexing/stream_collector.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;

// Streams stopped while a writer keeps them busy: no batch reaches the
// handler after stop() has returned, and the reader is joined every time.
TEST(WatcherConcurrencyTest, StopWhileEventsFlowDeliversNothingAfterwards) {
  ferrow::testing::TempDir dir;
  const std::string root = dir.mkdir("root");
  std::atomic<bool> writing = true;
  std::thread writer([&] {
    for (int i = 0; writing.load(); ++i) {
      const std::string sub = root + "/d" + std::to_string(i % 7);
      std::filesystem::create_directories(sub);
      dir.write("root/d" + std::to_string(i % 7) + "/f" + std::to_string(i % 50), "x");
      if (i % 13 == 0) std::filesystem::remove_all(sub);
    }
  });
  SerialQueue queue("stop-test", {.nice = 10, .lowest_io = false});
  for (int round = 0; round < 20; ++round) {
    testing::StreamCollector events;
    std::atomic<bool> stopped = false;
    std::atomic<int> late = 0;
    auto handler = events.handler();
    auto opened = FSEventsWatcher::open(testing::streamOptions({root}, queue, 1ms),
                                        [&, handler](std::vector<StreamEvent> batch) {
                                          if (stopped.load()) late++;
                                          handler(std::move(batch));
                                        });
    ASSERT_TRUE(opened.stream);
    if (round % 2 == 0) {
      ASSERT_TRUE(events.waitUntil([&] { return !events.batches().empty(); }));
    }
    queue.sync([&] {
      opened.stream->stop();
      stopped = true;
    });
    queue.sync([] {});  // whatever the reader posted before it was joined has run
    EXPECT_EQ(late.load(), 0);
    queue.sync([&] { opened.stream.reset(); });
  }
  writing = false;
  writer.join();
}

}  // namespace
}  // namespace ferrow::app
