// The Indexer on real threads: shutdown while a scan runs cancels it, nothing
// queued behind it starts, and the queue's thread is joined; a content batch
// reading a slow document holds up no change batch, and shutdown ends it too.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/platform/serial_queue.h"
#include "app/tests/indexing/indexer_harness.h"

namespace ferrow::app {
namespace {

using namespace testing;

// The engine's cancel, recorded under `mu`; waiters on `cv` are woken.
class IndexerConcurrencyTest : public IndexerHarness {
 protected:
  void SetUp() override {
    api.on("fw_cancel_indexing", [this](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
      std::lock_guard lock(mu);
      cancelled = true;
      cv.notify_all();
      return std::nullopt;
    });
  }

  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;  // under mu
};

TEST_F(IndexerConcurrencyTest, ShutdownEndsABlockedScanAndNothingQueuedBehindItStarts) {
  int scans = 0;
  api.on("fw_scan_roots", [&](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
    std::unique_lock lock(mu);
    ++scans;
    cv.notify_all();
    cv.wait(lock, [&] { return cancelled; });  // a scan runs until cancelled
    return R"({"cancelled":true,"dirs":0,"files":0,"ms":1,"removed":0})";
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

TEST_F(IndexerConcurrencyTest, AChangeBatchDoesNotWaitForADocumentBeingReadAndShutdownEndsTheRead) {
  bool reading = false, applied = false;
  api.on("fw_index_content", [&](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
    std::unique_lock lock(mu);
    reading = true;
    cv.notify_all();
    cv.wait(lock, [&] { return cancelled; });  // a document that takes until the cancel
    reading = false;
    return R"({"indexed":0,"ms":12000,"remaining":1,"skipped":0})";
  });
  api.on("fw_apply_events", [&](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
    std::lock_guard lock(mu);
    applied = reading;  // made while the read goes on
    cv.notify_all();
    return R"({"dirs":0,"files":1,"ms":1,"removed":0})";
  });
  SerialQueue real("indexer-test", {.nice = 10, .lowest_io = true});
  SerialQueue content("content-test", {.nice = 10, .lowest_io = true});
  contentWorker = &content;
  stopContentWorker = [&](Nanos timeout) { return content.shutdown(timeout); };
  meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
  make(settingsWith({kHome}), &real, [&](Nanos timeout) { return real.shutdown(timeout); });

  indexer->start();
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return reading; }));
  }
  streams.push(rootsStream(), {{"/home/u/new.txt", 0, 1}});
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return applied; }))
        << "the change batch waited for the document";
  }
  EXPECT_TRUE(indexer->shutdown());
  EXPECT_FALSE(reading);
  EXPECT_EQ(count("fw_index_content"), 1u);
}

}  // namespace
}  // namespace ferrow::app
