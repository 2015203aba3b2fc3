/*
 * Steps the diagnostics model by hand: a manual clock decides when time passes, and two manual
 * executors stand for the main thread and the pool. Each tick, 2 s apart, samples the process
 * figures and, unless a fetch is under way, queues an fw_stats call on the pool. The answer
 * travels back through the main executor before it is published. A test that must hold an answer
 * back gives the model a pool on a separate clock, which advancing the shared one does not run.
 */
#include "app/windows/diagnostics_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_process_usage.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngineApi;

class DiagnosticsModelTest : public ::testing::Test {
 protected:
  // The core is already open when this body runs; that is early enough, as fw_stats is first
  // called after start().
  DiagnosticsModelTest() {
    api.on("fw_stats", [this](const FakeEngineApi::Call&) -> FakeEngineApi::Reply {
      if (replies.empty()) return R"({"files":1})";
      FakeEngineApi::Reply next = replies.front();
      replies.pop_front();
      return next;
    });
  }

  size_t statsCalls() const { return api.calls("fw_stats").size(); }
  // Moves the process's figures, then lets one tick of the timer pass.
  void tick(double cpu_seconds, double uptime_seconds) {
    // Steps are added to running totals, and before the clock moves, because the tick reads the
    // totals as it fires.
    usage.cpu_seconds += cpu_seconds;
    usage.uptime_seconds += uptime_seconds;
    clock.advance(DiagnosticsModel::kInterval);
  }

  // Later members use earlier ones, so the order matters: the model is built last and destroyed
  // first, while its core, executors and usage still exist.
  FakeEngineApi api;
  std::shared_ptr<Core> core = Core::open("/index.sqlite", api);
  testing::ManualClock clock;
  testing::ManualExecutor main{clock}, pool{clock};
  testing::FakeProcessUsage usage;
  std::deque<FakeEngineApi::Reply> replies;  // fw_stats answers in turn, then {"files":1}
  std::unique_ptr<DiagnosticsModel> model = std::make_unique<DiagnosticsModel>(core, main, pool, usage);
};

// Ten seconds would hold five ticks if building the model were enough to arm the timer.
TEST_F(DiagnosticsModelTest, NeverStartedPublishesNothing) {
  clock.advance(10s);
  EXPECT_EQ(model->stats.get(), std::nullopt);
  EXPECT_EQ(model->error.get(), std::nullopt);
  EXPECT_EQ(model->memoryBytes.get(), 0u);
  EXPECT_EQ(model->cpuPercent.get(), 0.0);
  EXPECT_FALSE(model->sampling());
  EXPECT_EQ(statsCalls(), 0u);
}

TEST_F(DiagnosticsModelTest, CpuPercentOfOneCoreOverEachInterval) {
  // CPU time used before the start goes into the baseline and must not show up as load.
  usage.cpu_seconds = 7;
  model->start();
  clock.runUntilIdle();
  EXPECT_EQ(model->cpuPercent.get(), 0.0) << "no time has passed since the baselines";

  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Step {
    const char* what;
    double cpu_seconds, uptime_seconds;
    double percent;
  };
  // The rows run in order on the same totals. A figure is CPU time over uptime since the last
  // tick: 0.5 / 2 is 25%, and 3 / 2 is 150%, not capped at 100. Had the unchanged tick not stored
  // its CPU second, the row after it would give 1.5 / 2, or 75%. The NaN row has to stay last,
  // since adding it spoils the total for good.
  const Step steps[] = {
      {"half a second of CPU in 2 s", 0.5, 2, 25.0},
      {"three cores busy", 3, 2, 150.0},
      {"uptime unchanged: figure kept", 1, 0, 150.0},
      {"measured from the baselines the unchanged tick stored", 0.5, 2, 25.0},
      {"uptime went back: figure kept", 0.5, -1, 25.0},
      {"CPU time went back", -1, 3, 0.0},
      {"no CPU at all", 0, 2, 0.0},
      {"CPU time is not a number", kNaN, 2, 0.0},
  };
  for (const auto& s : steps) {
    tick(s.cpu_seconds, s.uptime_seconds);
    EXPECT_DOUBLE_EQ(model->cpuPercent.get(), s.percent) << s.what;
  }
}

TEST_F(DiagnosticsModelTest, MemoryAtEverySample) {
  usage.memory_bytes = 5 << 20;
  model->start();
  // Holds without moving the clock: start() takes the first sample itself.
  EXPECT_EQ(model->memoryBytes.get(), 5u << 20);
  usage.memory_bytes = 0;  // unreadable
  tick(0, 2);
  EXPECT_EQ(model->memoryBytes.get(), 0u);
}

TEST_F(DiagnosticsModelTest, OneTimerHowEverOftenStarted) {
  model->start();
  model->start();
  clock.runUntilIdle();
  EXPECT_EQ(statsCalls(), 1u) << "the second start's sample waits for the fetch under way";
  clock.advance(1s);
  EXPECT_EQ(statsCalls(), 1u) << "the first start's timer is gone";
  clock.advance(1s);
  EXPECT_EQ(statsCalls(), 2u);
  // Counted from the start, the fetches fall at 0, 2, 4 and 6 s, four in all.
  clock.advance(4s);
  EXPECT_EQ(statsCalls(), 4u);
}

TEST_F(DiagnosticsModelTest, AFetchThatOutlastsTheIntervalIsNotJoinedByOthers) {
  testing::ManualExecutor slow_pool;  // on a clock of its own: runs only when told
  DiagnosticsModel slow(core, main, slow_pool, usage);
  slow.start();
  usage.memory_bytes = 7;
  clock.advance(10s);
  EXPECT_EQ(slow_pool.queued(), 1u) << "five ticks, one engine call";
  EXPECT_EQ(slow.memoryBytes.get(), 7u) << "the process figures are still sampled at every tick";

  // Two steps are needed: the engine call on the slow pool, then its answer on the main executor.
  // The model asks again only after the answer has landed.
  slow_pool.runUntilIdle();
  clock.runUntilIdle();
  ASSERT_TRUE(slow.stats.get());
  clock.advance(2s);
  EXPECT_EQ(slow_pool.queued(), 1u) << "the next tick asks again";
}

TEST_F(DiagnosticsModelTest, FailureKeepsTheLastStatisticsUntilTheNextSuccess) {
  // The start takes the first reply and each tick the next. std::nullopt makes the engine return
  // null, and the text in place of a number fails in parsing, with an error that names the field.
  replies = {R"({"files":3,"dirs":2,"roots":["/home/u"]})", R"({"error":"internal panic"})", std::nullopt,
             R"({"files":"many"})", R"({"files":4})"};
  model->start();
  clock.runUntilIdle();
  ASSERT_TRUE(model->stats.get());
  EXPECT_EQ(model->stats.get()->files, 3);
  EXPECT_EQ(model->stats.get()->roots, std::vector<std::string>{"/home/u"});

  for (const char* failure : {"internal panic", "null response from core", "files"}) {
    tick(0, 2);
    ASSERT_TRUE(model->error.get()) << failure;
    EXPECT_NE(model->error.get()->find(failure), std::string::npos) << *model->error.get();
    EXPECT_EQ(model->stats.get()->files, 3) << failure;
  }
  tick(0, 2);
  EXPECT_EQ(model->error.get(), std::nullopt);
  EXPECT_EQ(model->stats.get()->files, 4);
  EXPECT_EQ(api.repliesOutstanding(), 0u);
}

// Statistics that meet storage trouble tell the indexer, which stops on a
// damaged index; a plain failure tells nobody.
TEST_F(DiagnosticsModelTest, AStorageFaultOfTheStatisticsIsTold) {
  std::vector<IndexFault> told;
  model->onIndexFault = [&](IndexFault f) { told.push_back(f); };
  // Only the second reply has a "fault" key. The first is a database error too, yet must not reach
  // the callback.
  replies = {R"({"error":"database is locked"})", R"({"error":"database disk image is malformed","fault":"damaged"})"};
  model->start();
  clock.runUntilIdle();
  EXPECT_TRUE(told.empty());
  tick(0, 2);
  EXPECT_EQ(told, std::vector<IndexFault>{IndexFault::kDamaged});
  EXPECT_EQ(model->error.get(), "database disk image is malformed");
}

TEST_F(DiagnosticsModelTest, StopEndsTheTicksButAFetchUnderWayStillLands) {
  model->start();
  EXPECT_EQ(pool.queued(), 1u) << "the engine is called off the main thread";
  model->stop();
  EXPECT_FALSE(model->sampling());
  clock.runUntilIdle();
  ASSERT_TRUE(model->stats.get());
  EXPECT_EQ(model->stats.get()->files, 1);

  clock.advance(10s);
  EXPECT_EQ(statsCalls(), 1u);

  // Shown again: sampling resumes from fresh baselines, so the closed
  // period does not count.
  usage.cpu_seconds += 100;
  usage.uptime_seconds += 100;
  model->start();
  tick(1, 2);
  // 1 s of CPU in 2 s is 50%. With the closed period counted it would be 101 / 102, about 99%.
  EXPECT_DOUBLE_EQ(model->cpuPercent.get(), 50.0);
}

TEST_F(DiagnosticsModelTest, AnswerForAModelThatIsGoneIsDropped) {
  testing::ManualExecutor own_pool;  // on a clock of its own: runs only when told
  auto gone = std::make_unique<DiagnosticsModel>(core, main, own_pool, usage);
  gone->start();
  own_pool.runUntilIdle();
  EXPECT_EQ(main.queued(), 1u) << "the answer waits for the main thread";
  gone.reset();
  // Runs the waiting answer after its model is gone, and would also fire a timer that had outlived
  // it, which the unchanged call count rules out.
  clock.advance(10s);
  EXPECT_EQ(statsCalls(), 1u);
  EXPECT_EQ(api.repliesOutstanding(), 0u);
}

}  // namespace
}  // namespace ferrow::app
