// Calls that overlap a running scan: statistics from several threads, cancel,
// pause, wipe, and a second scan or batch waiting for the first.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A tree of 3,000 files scanned at a CPU target of 1%: after its first
// batch of entries the walk sleeps for up to two seconds, holding the writer,
// so other calls reliably meet it in progress.
class SlowScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(index_.engine(), nullptr);
    for (int d = 0; d < 30; ++d) {
      for (int f = 0; f < 100; ++f) {
        index_.dir().write("tree/Ordner " + std::to_string(d) + "/Datei é " + std::to_string(f) + ".txt", "x");
      }
    }
    std::string reply = index_.configure(json{{"roots", {root_}}, {"cpu_target_percent", 1}}.dump().c_str());
    ASSERT_EQ(reply.find("error"), std::string::npos) << reply;
  }
  std::future<json> start_scan() {
    return std::async(std::launch::async, [this] { return take_json(fw_scan_roots(index_.engine())); });
  }
  // Waits until the statistics show a scan in progress.
  void wait_for_scan() {
    while (!index_.stats()["scan_in_progress"].get<bool>()) std::this_thread::sleep_for(1ms);
  }

  OpenIndex index_;
  std::string root_ = index_.dir().join("tree");
};

TEST_F(SlowScanTest, StatisticsFromSeveralThreadsWhileScanning) {
  auto scan = start_scan();
  std::atomic<bool> done{false};
  std::atomic<int> saw_scan{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      int64_t last_files = 0;
      while (!done.load()) {
        json stats = take_json(fw_stats(index_.engine()));
        int64_t files = stats["files"].get<int64_t>();
        EXPECT_GE(files, last_files) << "committed batches only add rows";
        last_files = files;
        if (stats["scan_in_progress"].get<bool>()) saw_scan.fetch_add(1);
        take(fw_parse_query("kind:pdf Bericht"));
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  json counts = scan.get();
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(counts["files"], 3000);
  EXPECT_GT(saw_scan.load(), 0);
  json stats = index_.stats();
  EXPECT_EQ(stats["files"], 3000);
  EXPECT_EQ(stats["scan_in_progress"], false);
}

TEST_F(SlowScanTest, CancelDuringScanEndsItWithCancelled) {
  auto scan = start_scan();
  wait_for_scan();
  fw_cancel_indexing(index_.engine());
  json counts = scan.get();
  EXPECT_EQ(counts["cancelled"], true);
  EXPECT_LT(counts["files"].get<int>(), 3000);
  EXPECT_EQ(index_.stats()["files"], counts["files"]) << "what was committed stays";
}

TEST_F(SlowScanTest, PauseDuringScanCancelsItAndRefusesTheNext) {
  auto scan = start_scan();
  wait_for_scan();
  fw_set_paused(index_.engine(), true);
  EXPECT_EQ(scan.get()["cancelled"], true);
  EXPECT_EQ(take(fw_scan_roots(index_.engine())), R"({"paused":true})");
}

TEST_F(SlowScanTest, WipeDuringScanStopsItAndEmptiesTheIndex) {
  auto scan = start_scan();
  wait_for_scan();
  EXPECT_EQ(take(fw_wipe(index_.engine())), R"({"ok":true})");
  EXPECT_EQ(scan.get()["cancelled"], true);
  json stats = index_.stats();
  EXPECT_EQ(stats["files"], 0);
  EXPECT_EQ(stats["dirs"], 0);
}

// The first of two overlapping runs must not clear the mark while the second
// still runs. The second is a batch on a folder made after the scan listed
// the root, so the batch has 3,000 new files to insert and sleeps in turn.
TEST_F(SlowScanTest, OverlappingRunsKeepScanInProgressUntilTheLastEnds) {
  auto scan = start_scan();
  while (index_.stats()["files"].get<int64_t>() < 1000) std::this_thread::sleep_for(1ms);  // first batch stored
  for (int f = 0; f < 3000; ++f) index_.dir().write("tree/neu/Datei " + std::to_string(f) + ".txt", "x");
  const std::string events = json::array({json{{"path", root_ + "/neu"}, {"recursive", true}}}).dump();
  std::atomic<bool> batch_done{false};
  auto batch = std::async(std::launch::async, [&] {
    json counts = take_json(fw_apply_events(index_.engine(), events.c_str()));
    batch_done = true;
    return counts;
  });
  std::this_thread::sleep_for(200ms);  // the batch is waiting for the writer by now
  if (scan.wait_for(0s) == std::future_status::ready) GTEST_SKIP() << "the scan ended before the batch began";
  ASSERT_EQ(scan.get()["cancelled"], false);
  bool in_progress = index_.stats()["scan_in_progress"].get<bool>();
  if (batch_done.load()) GTEST_SKIP() << "the batch ended before the statistics were read";
  EXPECT_TRUE(in_progress);
  EXPECT_EQ(batch.get()["files"], 3000);
  EXPECT_EQ(index_.stats()["scan_in_progress"], false);
}

}  // namespace
}  // namespace ferrow::testing
