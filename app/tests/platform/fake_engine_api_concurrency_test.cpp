// The scripted engine under calls from many threads, as searches on pools
// make them: every call is recorded and every reply accounted for.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/tests/support/fake_engine_api.h"

namespace ferrow::app::testing {
namespace {

TEST(FakeEngineApiConcurrencyTest, CallsFromManyThreadsAreAllRecordedAndFreed) {
  FakeEngineApi api;
  api.on("fw_search_names", [](const FakeEngineApi::Call& call) { return FakeEngineApi::Reply(*call.args[0]); });
  constexpr int kThreads = 8, kCalls = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&api, t] {
      for (int i = 0; i < kCalls; ++i) {
        std::string query = std::to_string(t) + "/" + std::to_string(i);
        char* reply = api.fw_search_names(api.handle(), query.c_str(), 1, i);
        EXPECT_EQ(reply, query);
        api.fw_string_free(reply);
        if (i % 50 == 0) api.reply("fw_stats", query);  // scripting while others call
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(api.calls("fw_search_names").size(), size_t{kThreads * kCalls});
  EXPECT_EQ(api.calls("fw_string_free").size(), size_t{kThreads * kCalls});
  EXPECT_EQ(api.repliesFreed(), size_t{kThreads * kCalls});
  EXPECT_EQ(api.repliesOutstanding(), 0u);
}

}  // namespace
}  // namespace ferrow::app::testing
