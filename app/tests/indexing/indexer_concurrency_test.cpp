// Shutdown on the real queue while a scan runs: it cancels the scan, nothing
// queued behind it starts, and the queue's thread is joined.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/platform/serial_queue.h"
#include "app/tests/indexing/indexer_harness.h"

namespace ferrow::app {
namespace {

using namespace testing;

class IndexerConcurrencyTest : public IndexerHarness {};

TEST_F(IndexerConcurrencyTest, ShutdownEndsABlockedScanAndNothingQueuedBehindItStarts) {
  std::mutex mu;
  std::condition_variable cv;
  int scans = 0;
  bool cancelled = false;
  api.on("fw_scan_roots", [&](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
    std::unique_lock lock(mu);
    ++scans;
    cv.notify_all();
    cv.wait(lock, [&] { return cancelled; });  // a scan runs until cancelled
    return R"({"cancelled":true,"dirs":0,"files":0,"ms":1,"removed":0})";
  });
  api.on("fw_cancel_indexing", [&](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
    std::lock_guard lock(mu);
    cancelled = true;
    cv.notify_all();
    return std::nullopt;
  });
  SerialQueue real("indexer-test", {.nice = 10, .lowest_io = true});
  make(settingsWith({kHome}), &real, [&](Nanos timeout) { return real.shutdown(timeout); });

  indexer->start();  // the first scan blocks
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return scans == 1; });
  }
  indexer->settingsChanged(settingsWith({kHome, "/data"}));  // would scan again
  EXPECT_TRUE(indexer->shutdown());
  EXPECT_EQ(scans, 1);
  EXPECT_FALSE(meta.get("last_scan_complete"));
  // Only the streams opened ahead of the first scan, and they stopped.
  EXPECT_EQ(streams.opened(), 2u);
  EXPECT_EQ(streams.running(), 0u);
}

}  // namespace
}  // namespace ferrow::app
