// The statistics fetch on a real pool thread, its answer handed to the main
// thread's event loop: no shared state is touched off the main thread, and
// a model destroyed while the engine call runs gets nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <memory>

#include "app/platform/qt_executors.h"
#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_process_usage.h"
#include "app/windows/diagnostics_model.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;

// Runs the main thread's events until `done` holds or 10 s have passed.
template <class Done>
void runEventsUntil(Done done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(DiagnosticsModelConcurrencyTest, StatisticsArriveOnTheMainThread) {
  testing::FakeEngineApi api;
  api.reply("fw_stats", R"({"files":7,"roots":["/home/u"]})");
  MainThreadExecutor main;
  PoolExecutor pool(main, 2, QThread::LowPriority);
  testing::FakeProcessUsage usage;
  DiagnosticsModel model(Core::open("/index.sqlite", api), main, pool, usage);
  int seen = 0;
  auto observed = model.stats.observe([&](const std::optional<CoreStats>&) { ++seen; });
  model.start();
  runEventsUntil([&] { return model.stats.get().has_value(); });
  ASSERT_TRUE(model.stats.get());
  EXPECT_EQ(model.stats.get()->files, 7);
  EXPECT_EQ(seen, 1);
  model.stop();
  EXPECT_TRUE(pool.waitForDone(10s));
}

TEST(DiagnosticsModelConcurrencyTest, ModelGoneWhileTheEngineCallRuns) {
  testing::FakeEngineApi api;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  api.on("fw_stats", [&entered, released](const testing::FakeEngineApi::Call&) -> testing::FakeEngineApi::Reply {
    entered.set_value();
    released.wait();
    return R"({"files":1})";
  });
  MainThreadExecutor main;
  PoolExecutor pool(main, 2, QThread::LowPriority);
  testing::FakeProcessUsage usage;
  auto model = std::make_unique<DiagnosticsModel>(Core::open("/index.sqlite", api), main, pool, usage);
  model->start();
  entered.get_future().wait();
  model.reset();
  EXPECT_TRUE(api.calls("fw_engine_close").empty()) << "the fetch holds the engine open";
  release.set_value();
  EXPECT_TRUE(pool.waitForDone(10s));
  QCoreApplication::processEvents();  // the dropped answer
  EXPECT_EQ(api.repliesOutstanding(), 0u);
  EXPECT_EQ(api.calls("fw_engine_close").size(), 1u);
}

}  // namespace
}  // namespace ferrow::app
