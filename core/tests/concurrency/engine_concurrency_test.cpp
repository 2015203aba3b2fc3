#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "db/schema.h"
#include "engine/engine.h"
#include "support/engine.h"

namespace ferrow::engine {
namespace {

using nlohmann::json;

TEST(ReaderPool, EightAtOnceOpenEightAndKeepSix) {
  testing::TempDir dir;
  auto engine = testing::open_engine(dir);
  constexpr int kThreads = 8;
  std::latch all_inside(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      auto r = engine->with_reader(std::nullopt, [&](db::Connection& c) {
        all_inside.arrive_and_wait();  // every reader is taken before any comes back
        return db::counts(c);
      });
      EXPECT_TRUE(r) << (r ? "" : r.error());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(engine->idle_readers(), kMaxIdleReaders);
}

// Two configurations racing must leave the stored one in force. The first
// has rules that take long to build, so the second, started a little later,
// stores its configuration while the first is still building.
TEST(Configure, ConcurrentCallsLeaveTheStoredConfigurationInForce) {
  testing::TempDir dir;
  auto engine = testing::open_engine(dir);
  json slow{{"roots", json::array()}, {"exclude_paths", json::array()}};
  for (int i = 0; i < 1500; ++i) {
    slow["roots"].push_back("/slow/" + std::to_string(i));
    slow["exclude_paths"].push_back("/slow/" + std::to_string(i) + "/x");
  }
  const json quick{{"roots", {"/quick"}}};
  for (int round = 0; round < 10; ++round) {
    std::thread a([&] { engine->configure(slow); });
    std::thread b([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      engine->configure(quick);
    });
    a.join();
    b.join();
    json stored = json::parse(engine->meta_get("config")["value"].get<std::string>());
    ASSERT_EQ(stored["roots"], engine->stats()["roots"]) << "round " << round;
  }
}

}  // namespace
}  // namespace ferrow::engine
