// A damaged index set aside again and again while searches, statistics and
// indexing run on other threads: every answer is one the interface allows,
// no connection of a file set aside is lent again, and the index left at
// the end is sound and complete.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "db/schema.h"
#include "db/storage_fault.h"
#include "support/engine.h"

namespace ferrow::engine {
namespace {

using nlohmann::json;

bool damaged(const json& reply) { return reply.contains("error") && reply.value("fault", "") == "damaged"; }

TEST(SetAsideConcurrency, SearchesAndIndexingGoOnWhileADamagedIndexIsReplaced) {
  testing::TempDir dir;
  for (int i = 0; i < 300; ++i) {
    dir.write("tree/d" + std::to_string(i % 6) + "/memo " + std::to_string(i) + ".txt", "memo words " + std::to_string(i));
  }
  auto engine = testing::open_engine(dir);
  ASSERT_NE(engine, nullptr);
  engine->configure({{"roots", json::array({dir.join("tree")})}, {"cpu_target_percent", 100u}});
  ASSERT_FALSE(engine->scan_roots().contains("error"));

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (uint64_t g = 1; !stop.load(); ++g) {
        json found = t == 2 ? engine->search_content("memo", 50, 0) : engine->search_names("memo", 50, 0);
        EXPECT_TRUE(found.contains("results") || damaged(found)) << found;
        json stats = engine->stats();
        EXPECT_TRUE(stats.contains("files") || damaged(stats)) << stats;
      }
    });
  }
  // Change batches hold the writer as the wipes want it. Not full scans:
  // one into an empty index drops and builds indexes, and a search prepared
  // meanwhile may fail on the changed schema, whatever the wipes do. A batch
  // may also find the database locked by a search for a moment, wipes or not.
  threads.emplace_back([&] {
    const std::vector<db::Event> events = {{dir.join("tree"), true}};
    while (!stop.load()) {
      json batch = engine->apply_events(events);
      const bool locked = batch == json{{"error", "database is locked"}};
      EXPECT_TRUE(batch.contains("files") || damaged(batch) || locked) << batch;
    }
  });

  for (int round = 0; round < 20; ++round) {
    (void)engine->with_reader(std::nullopt,
                              [](db::Connection&) -> Status { return fail(std::string(db::kMalformed)); });
    json wiped = engine->wipe();
    EXPECT_EQ(wiped["set_aside"], dir.join("index/index.sqlite.damaged")) << wiped;
  }
  stop.store(true);
  for (auto& t : threads) t.join();

  ASSERT_FALSE(engine->scan_roots().contains("error"));
  EXPECT_EQ(engine->stats()["files"], 300);
  EXPECT_EQ(engine->search_names("memo", 400, 0)["total"], 300);
  auto sound = engine->with_reader(std::nullopt, [](db::Connection& c) { return db::quick_check(c); });
  EXPECT_TRUE(sound.value_or(false));
}

}  // namespace
}  // namespace ferrow::engine
