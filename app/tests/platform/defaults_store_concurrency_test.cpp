#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/defaults_store.h"

namespace ferrow::app {
namespace {

// The indexer's worker and the main thread write at once; every write must
// reach memory and the file, and no save may put an older state over a newer.
TEST(DefaultsStoreConcurrencyTest, WritesFromSeveralThreadsAllLand) {
  const std::string path =
      std::filesystem::path(FileDefaultsStore::defaultPath()).parent_path().string() + "/concurrent.json";
  constexpr int kThreads = 4;
  constexpr int kWrites = 20;
  {
    FileDefaultsStore store(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&store, t] {
        const std::string key = "writer" + std::to_string(t);
        for (int i = 1; i <= kWrites; ++i) {
          ASSERT_TRUE(store.setInt(key, i));
          ASSERT_TRUE(store.setBoolMap(key + "-map", {{"/", i % 2 == 0}}));
          EXPECT_EQ(store.integer(key), i);  // its own last write, whatever the others do
          (void)store.texts("roots");
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  FileDefaultsStore again(path);
  for (int t = 0; t < kThreads; ++t) {
    const std::string key = "writer" + std::to_string(t);
    EXPECT_EQ(again.integer(key), kWrites) << key;
    EXPECT_EQ(again.boolMap(key + "-map"), (BoolMap{{"/", kWrites % 2 == 0}})) << key;
  }
}

}  // namespace
}  // namespace ferrow::app
