// The index's own storage trouble, on a scripted engine and a virtual clock:
// a full or unwritable disk holds indexing on a growing back-off until a
// call succeeds, and a damaged file stops it until a wipe moves it aside.
#include <gtest/gtest.h>

#include "app/shell/index_fault.h"
#include "app/tests/indexing/indexer_harness.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;
namespace sf = stream_flags;

constexpr const char* kDiskFull = R"({"error":"database or disk is full","fault":"disk_full"})";
constexpr const char* kIoError = R"({"error":"disk I/O error","fault":"io_error"})";
constexpr const char* kDamaged = R"({"error":"database disk image is malformed","fault":"damaged"})";

class IndexerFaultsTest : public IndexerHarness {
 protected:
  // The engine calls that index, from the mark on.
  std::vector<std::string> indexingSince(size_t mark) const {
    std::vector<std::string> out;
    const auto names = callNames();
    for (size_t i = mark; i < names.size(); ++i) {
      if (names[i] == "fw_scan_roots" || names[i] == "fw_apply_events" || names[i] == "fw_index_content") {
        out.push_back(names[i]);
      }
    }
    return out;
  }
  SettingsSnapshot otherRules() const {
    SettingsSnapshot s = settingsWith({kHome});
    s.includeHidden = true;
    return s;
  }
};

// Before: an error retried 30 s later, at most; now the files stay pending
// and the loop waits 2 s, then twice as long each time, at most a minute.
TEST_F(IndexerFaultsTest, StorageTroubleHoldsTheContentLoopOnAGrowingBackOffUntilACallSucceeds) {
  struct Case {
    const char* reply;
    IndexFault fault;
  };
  for (const Case& c : {Case{kDiskFull, IndexFault::kDiskFull}, Case{kIoError, IndexFault::kIoError}}) {
    SCOPED_TRACE(c.reply);
    indexer.reset();
    advance(2h);  // what the last case left waiting falls due, and does nothing
    api.reply("fw_index_content", kSomeLeft);
    startIndexed();
    api.reply("fw_index_content", c.reply);
    advance(50ms);
    EXPECT_EQ(indexer->indexFault(), c.fault);
    EXPECT_EQ(indexer->statusText(), indexFaultText(c.fault));  // said once, in place of the count
    EXPECT_EQ(indexer->pendingContent(), 7);                     // the files stay pending
    const size_t tries = count("fw_index_content");
    for (Nanos wait : std::initializer_list<Nanos>{2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
      EXPECT_EQ(queue.nextDelay(), wait);
      advance(wait);
    }
    EXPECT_EQ(count("fw_index_content"), tries + 7);  // one try per wait, nothing in between

    api.reply("fw_index_content", kSomeLeft);  // space is back
    advance(60s);
    EXPECT_EQ(indexer->indexFault(), std::nullopt);
    EXPECT_EQ(indexer->statusText(), "Indexing contents: 7 remaining");
    EXPECT_EQ(queue.nextDelay(), 50ms);  // the normal pace
    api.reply("fw_index_content", kNoneLeft);
    advance(50ms);
    advance(2min);
    EXPECT_EQ(queue.delayed(), 0u);  // a quiet index wakes nothing
  }
}

// Nothing new hammers a full disk: batches join the owed paths, scans are
// owed, and the one retry pays the owed scan (which reads the paths too)
// before the content step.
TEST_F(IndexerFaultsTest, WhileTheDiskIsFullNewWorkWaitsAndTheRetryPaysItFirst) {
  startIndexed();
  api.reply("fw_apply_events", kDiskFull);
  push({{"/home/u/a", 0, 1}});
  EXPECT_EQ(indexer->indexFault(), IndexFault::kDiskFull);
  const size_t mark = callNames().size();
  push({{"/home/u/b", 0, 2}});
  indexer->settingsChanged(otherRules());
  run();
  advance(1s);
  EXPECT_TRUE(indexingSince(mark).empty());
  EXPECT_EQ(meta.get("fsevents_last_id"), "2");  // the stream's place still moves on

  api.reply("fw_apply_events", kScanDone);
  api.reply("fw_scan_roots", kScanDone);
  advance(1s);
  EXPECT_EQ(indexingSince(mark), (std::vector<std::string>{"fw_scan_roots", "fw_index_content"}));
  EXPECT_EQ(indexer->indexFault(), std::nullopt);
  EXPECT_EQ(indexer->statusText(), "");
  advance(10min);
  EXPECT_EQ(indexingSince(mark).size(), 2u);
  EXPECT_EQ(queue.delayed(), 0u);
  push({{"/home/u/c", 0, 3}});  // paid: the next batch carries only its own path
  EXPECT_EQ(batchesSent().back(), nlohmann::json::parse(R"([{"path":"/home/u/c","recursive":false}])"));
}

TEST_F(IndexerFaultsTest, WhilePausedTheRetryWaitsForTheResume) {
  startIndexed();
  api.reply("fw_apply_events", kDiskFull);
  push({{"/home/u/a", sf::kMustScanSubDirs, 1}});
  indexer->setPaused(true);
  run();
  const size_t mark = callNames().size();
  advance(5min);
  EXPECT_TRUE(indexingSince(mark).empty());
  api.reply("fw_apply_events", kScanDone);
  indexer->setPaused(false);
  run();
  EXPECT_EQ(indexingSince(mark), (std::vector<std::string>{"fw_apply_events", "fw_index_content"}));
  EXPECT_EQ(batchesSent().back(), nlohmann::json::parse(R"([{"path":"/home/u/a","recursive":true}])"));
  EXPECT_EQ(indexer->indexFault(), std::nullopt);
}

// Wherever the damage is met, nothing more is tried (no loop on a damaged
// file) until a rebuild, whose wipe moves the file aside; then all runs anew.
TEST_F(IndexerFaultsTest, ADamagedIndexStopsIndexingUntilARebuildMovesItAside) {
  const char* const places[] = {"content", "batch", "first scan", "a search"};
  for (const std::string place : places) {
    SCOPED_TRACE(place);
    indexer.reset();
    advance(2h);
    api.reply("fw_index_content", place == "content" ? kDamaged : "{}");
    api.reply("fw_apply_events", place == "batch" ? kDamaged : kScanDone);
    api.reply("fw_scan_roots", place == "first scan" ? kDamaged : kScanDone);
    if (place == "first scan") {
      meta.erase("last_scan_complete");
      make().start();
      run();
    } else {
      startIndexed();
    }
    if (place == "batch") push({{"/home/u/a", 0, 1}});
    if (place == "a search") {
      indexer->noteIndexFault(IndexFault::kDamaged);
      run();
    }
    EXPECT_EQ(indexer->indexFault(), IndexFault::kDamaged);
    EXPECT_EQ(indexer->statusText(), indexFaultText(IndexFault::kDamaged));

    const size_t mark = callNames().size();
    push({{"/home/u/b", 0, 2}});
    indexer->settingsChanged(otherRules());
    indexer->setPaused(true);
    indexer->setPaused(false);
    advance(1h);
    EXPECT_TRUE(indexingSince(mark).empty());
    EXPECT_EQ(queue.delayed(), 0u);

    for (const char* f : {"fw_index_content", "fw_apply_events", "fw_scan_roots"}) api.reply(f, kScanDone);
    api.reply("fw_wipe", R"({"ok":true,"set_aside":"/home/u/.local/share/Ferrow/index.sqlite.damaged"})");
    std::optional<CoreResult<WipeResult>> told;
    indexer->rebuild([&](CoreResult<WipeResult> w) { told = w; });
    run();
    ASSERT_TRUE(told && *told);
    EXPECT_EQ((*told)->setAside, "/home/u/.local/share/Ferrow/index.sqlite.damaged");
    EXPECT_EQ(indexer->indexFault(), std::nullopt);
    EXPECT_EQ(indexingSince(mark), (std::vector<std::string>{"fw_scan_roots", "fw_index_content"}));
  }
}

// A search that ran on the file a wipe moved aside reports damage the new
// index does not have. The report counts only once the wipe's news reached
// the thread that reports; a full disk or I/O error met by a search is no
// verdict on the writes.
TEST_F(IndexerFaultsTest, OnlyADamageReportFromAfterTheLastWipeCounts) {
  startIndexed();
  indexer->wipe([](CoreResult<WipeResult>) {});
  indexer->noteIndexFault(IndexFault::kDamaged);  // read before the wipe's news
  run();
  EXPECT_EQ(indexer->indexFault(), std::nullopt);
  indexer->noteIndexFault(IndexFault::kDiskFull);
  indexer->noteIndexFault(IndexFault::kIoError);
  run();
  EXPECT_EQ(indexer->indexFault(), std::nullopt);
  indexer->noteIndexFault(IndexFault::kDamaged);
  run();
  EXPECT_EQ(indexer->indexFault(), IndexFault::kDamaged);
}

}  // namespace
}  // namespace ferrow::app
