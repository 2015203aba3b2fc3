// The content loop on a virtual clock: what each step gives way to, how long
// it waits, and what it publishes.
#include <gtest/gtest.h>

#include "app/tests/indexing/indexer_harness.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;


class ContentLoopTest : public IndexerHarness {
 protected:
  size_t steps() const { return count("fw_index_content"); }
};

TEST_F(ContentLoopTest, EachStepGivesWayToHeatThenBatteryThenInputBeforeABatch) {
  struct Case {
    const char* name;
    ThermalState thermal;
    bool battery;
    double idle;  // seconds since input; negative: unknown
    bool powerAdapterOnly, idleOnly;
    const char* status;  // empty: a batch ran
    Nanos wait;          // until the next step
  };
  const Case cases[] = {
      {"critical", ThermalState::kCritical, true, 0, true, true, "Content indexing paused: the computer is hot", 60s},
      {"serious", ThermalState::kSerious, false, -1, false, false, "Content indexing paused: the computer is hot", 60s},
      {"fair", ThermalState::kFair, false, -1, false, false, "", 50ms},
      {"battery", ThermalState::kNominal, true, 0, true, true, "Content indexing paused on battery", 60s},
      {"battery, switch off", ThermalState::kNominal, true, -1, false, false, "", 50ms},
      {"input 29.9 s ago", ThermalState::kNominal, false, 29.9, true, true,
       "Content indexing waits until the computer is idle", 10s},
      {"input 30 s ago", ThermalState::kNominal, false, 30, true, true, "", 50ms},
      {"input unknown", ThermalState::kNominal, false, -1, true, true, "", 50ms},
      {"input, switch off", ThermalState::kNominal, false, 1, true, false, "", 50ms},
  };
  for (const auto& c : cases) {
    indexer.reset();
    advance(2min);  // what the last case left waiting falls due, and does nothing
    thermal.value = c.thermal;
    power.battery = c.battery;
    idle.seconds = c.idle;
    api.reply("fw_index_content", kSomeLeft);
    const size_t before = steps();
    startIndexed(settingsWith({kHome}, c.powerAdapterOnly, c.idleOnly));
    const bool batch = std::string_view(c.status).empty();
    EXPECT_EQ(steps(), before + (batch ? 1 : 0)) << c.name;
    EXPECT_EQ(indexer->statusText(), batch ? "Indexing contents: 7 remaining" : c.status) << c.name;
    EXPECT_EQ(queue.nextDelay(), c.wait) << c.name;
    if (batch) {
      EXPECT_EQ(api.calls("fw_index_content").back().args, (FakeEngineApi::Args{"50", "200"})) << c.name;
    }
  }
}

TEST_F(ContentLoopTest, ANearerRequestDuringAHeatWaitIsDropped) {
  thermal.value = ThermalState::kCritical;
  startIndexed(settingsWith({kHome}));
  advance(10s);
  push({{"/home/u/a.txt", 0, 1}});  // asks for a step now
  thermal.value = ThermalState::kNominal;
  advance(49s);
  EXPECT_EQ(steps(), 0u);
  advance(1s);
  EXPECT_EQ(steps(), 1u);
}

TEST_F(ContentLoopTest, BatchesFollowEachOtherUntilNoneRemainThenTheLoopSleeps) {
  api.reply("fw_index_content", kSomeLeft);
  startIndexed(settingsWith({kHome}));
  advance(50ms);
  EXPECT_EQ(steps(), 2u);
  EXPECT_EQ(indexer->pendingContent(), 7);
  api.reply("fw_index_content", kNoneLeft);
  advance(50ms);
  EXPECT_EQ(steps(), 3u);
  EXPECT_EQ(indexer->pendingContent(), 0);
  EXPECT_EQ(indexer->statusText(), "");
  EXPECT_EQ(queue.delayed(), 0u);
  advance(1h);
  EXPECT_EQ(steps(), 3u);
}

TEST_F(ContentLoopTest, AnErrorRetriesInThirtySecondsAndKeepsTheStatus) {
  api.reply("fw_index_content", kSomeLeft);
  startIndexed(settingsWith({kHome}));
  for (FakeEngineApi::Reply failure :
       {FakeEngineApi::Reply(R"({"error":"database is locked"})"), FakeEngineApi::Reply(std::nullopt),
        FakeEngineApi::Reply(R"({"remaining":"many"})")}) {
    api.reply("fw_index_content", failure);
    advance(50ms);
    EXPECT_EQ(queue.nextDelay(), 30s);
    EXPECT_EQ(indexer->statusText(), "Indexing contents: 7 remaining");
    EXPECT_EQ(indexer->pendingContent(), 7);
    api.reply("fw_index_content", kSomeLeft);
    advance(30s);
  }
}

TEST_F(ContentLoopTest, AReplyWithoutRemainingCountsAsNone) {
  api.reply("fw_index_content", kSomeLeft);
  startIndexed(settingsWith({kHome}));
  api.reply("fw_index_content", R"({"paused":true})");
  advance(50ms);
  EXPECT_EQ(indexer->pendingContent(), 0);
  EXPECT_EQ(indexer->statusText(), "");
  EXPECT_EQ(queue.delayed(), 0u);
}

TEST_F(ContentLoopTest, PauseStopsTheLoopQuietlyAndResumeStartsIt) {
  api.reply("fw_index_content", kSomeLeft);
  startIndexed(settingsWith({kHome}));
  indexer->setPaused(true);
  advance(1s);  // the waiting step ran, saw the pause and stopped
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(indexer->statusText(), "Indexing paused");
  EXPECT_EQ(queue.delayed(), 0u);
  EXPECT_EQ(api.calls("fw_set_paused").back().args, (FakeEngineApi::Args{"true"}));
  indexer->setPaused(false);
  run();
  EXPECT_EQ(steps(), 2u);
  EXPECT_EQ(api.calls("fw_set_paused").back().args, (FakeEngineApi::Args{"false"}));
}

// The content batch runs on a worker of its own, beside the queue: while it
// reads a slow document, a change batch still goes to the engine at once.
// One batch is out at a time; a step asked for meanwhile follows its answer.
TEST_F(ContentLoopTest, AChangeBatchGoesToTheEngineWhileAContentBatchIsOut) {
  ManualExecutor reading;  // a clock of its own: its batch ends when the test says
  contentWorker = &reading;
  stopContentWorker = [&](Nanos) {
    reading.runUntilIdle();
    return true;
  };
  api.reply("fw_index_content", kNoneLeft);
  startIndexed(settingsWith({kHome}));
  ASSERT_EQ(reading.queued(), 1u);  // the batch is out, inside a slow document

  push({{"/home/u/new.txt", 0, 1}});
  EXPECT_EQ(count("fw_apply_events"), 1u);
  advance(1min);
  EXPECT_EQ(reading.queued(), 1u) << "no second batch while one is out";
  EXPECT_EQ(steps(), 0u);

  reading.runUntilIdle();  // the document is read; the answer goes back to the queue
  run();
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(indexer->pendingContent(), 0);
  EXPECT_EQ(reading.queued(), 1u) << "the change batch asked for a step, which follows the answer";
  reading.runUntilIdle();
  run();
  EXPECT_EQ(steps(), 2u);
  EXPECT_EQ(reading.queued(), 0u);
  indexer.reset();  // before the worker it runs on
}

// A batch out when the user pauses or wipes the index answers for the index
// as it was: its answer is not shown and asks for no further batch.
TEST_F(ContentLoopTest, TheAnswerOfABatchOutAcrossAPauseOrAWipeIsNotActedOn) {
  for (const bool wipe : {false, true}) {
    SCOPED_TRACE(wipe ? "wipe" : "pause");
    ManualExecutor reading;
    contentWorker = &reading;
    stopContentWorker = [&](Nanos) {
      reading.runUntilIdle();
      return true;
    };
    indexer.reset();
    api.reply("fw_index_content", kSomeLeft);
    startIndexed(settingsWith({kHome}));
    if (wipe) {
      indexer->wipe([](CoreResult<WipeResult>) {});
    } else {
      indexer->setPaused(true);
    }
    run();
    reading.runUntilIdle();
    advance(1min);
    EXPECT_EQ(indexer->pendingContent(), 0);
    EXPECT_EQ(indexer->statusText(), wipe ? "" : "Indexing paused");
    EXPECT_EQ(reading.queued(), 0u);
    indexer.reset();
  }
}

}  // namespace
}  // namespace ferrow::app
