// Searches, content batches, scans and catalogue refreshes on one engine from
// several threads at once, as the app's queues call them.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

// A search answer is either complete for its generation or cancelled.
void expect_answer(const json& answer, uint64_t generation) {
  ASSERT_FALSE(answer.contains("error")) << answer;
  EXPECT_EQ(answer["generation"], generation);
  if (answer.contains("cancelled")) {
    EXPECT_EQ(answer.size(), 2u) << answer;
  } else {
    EXPECT_TRUE(answer.contains("results")) << answer;
  }
}

class EngineAtWorkTest : public TreeIndexTest {
 protected:
  void SetUp() override {
    TreeIndexTest::SetUp();
    for (int i = 0; i < 400; ++i) {
      index.dir().write("tree/d" + std::to_string(i % 8) + "/note " + std::to_string(i) + ".txt",
                        "meeting note number " + std::to_string(i));
    }
    index.dir().write("apps/Atlas.app/Contents/Info.plist", "{ CFBundleIdentifier = a; }");
  }
};

TEST_F(EngineAtWorkTest, SearchesBatchesScansAndRefreshesOverlap) {
  std::atomic<bool> indexing_done{false};
  std::atomic<uint64_t> generation{0};
  std::vector<std::thread> threads;

  // The indexing queue: a scan, then content batches with change batches and
  // catalogue refreshes between them, until nothing is pending.
  threads.emplace_back([&] {
    json scanned = take_json(fw_scan_roots(index.engine()));
    EXPECT_FALSE(scanned.contains("error")) << scanned;
    const std::string events = json::array({{{"path", tree + "/d0"}, {"recursive", true}}}).dump();
    const std::string apps = json::array({index.dir().join("apps")}).dump();
    for (int round = 0;; ++round) {
      json batch = take_json(fw_index_content(index.engine(), 20, 200));
      ASSERT_FALSE(batch.contains("error")) << batch;
      if (batch["remaining"] == 0) break;
      take(fw_apply_events(index.engine(), events.c_str()));
      if (round % 4 == 0) take(fw_apps_refresh(index.engine(), apps.c_str()));
    }
    indexing_done.store(true);
  });
  // A second scan that waits for the writer while batches run.
  threads.emplace_back([&] { take(fw_scan_roots(index.engine())); });
  // The main thread's part: new generations and application searches.
  threads.emplace_back([&] {
    while (!indexing_done.load()) {
      fw_begin_query(index.engine(), generation.fetch_add(1) + 1);
      json apps = take_json(fw_search_apps(index.engine(), "atl", 50));
      EXPECT_LE(apps["total"].get<uint64_t>(), 2u);
      std::this_thread::yield();
    }
  });
  // The two search queues, each searching at the newest generation it knows.
  for (const auto search : {fw_search_names, fw_search_content}) {
    threads.emplace_back([&, search] {
      while (!indexing_done.load()) {
        const uint64_t g = generation.load();
        expect_answer(take_json(search(index.engine(), "note", 50, g)), g);
      }
    });
  }
  for (auto& t : threads) t.join();

  const uint64_t g = generation.load();
  json names = take_json(fw_search_names(index.engine(), "note", 500, g));
  EXPECT_EQ(names["total"], 400) << names;
  json found = take_json(fw_search_content(index.engine(), "meeting", 500, g));
  EXPECT_EQ(found["total"], 400u) << found;
  EXPECT_EQ(index.stats()["content_pending"], 0);
}

// Runs three search threads (contents, and names by a prefix and inside
// names) until indexing returns, then fails the test on any error answer.
template <class Indexing>
void search_while(FwEngine* engine, Indexing indexing) {
  std::atomic<bool> done{false};
  std::vector<std::thread> searches;
  for (const char* text : {"meeting", "note", "ote 1"}) {
    searches.emplace_back([&, text] {
      const bool content = std::string_view(text) == "meeting";
      while (!done.load()) {
        json found = take_json(content ? fw_search_content(engine, text, 50, 0) : fw_search_names(engine, text, 50, 0));
        EXPECT_FALSE(found.contains("error")) << text << ": " << found;
      }
    });
  }
  indexing();
  done.store(true);
  for (auto& t : searches) t.join();
}

// A batch's transactions must not fail because readers are reading.
TEST_F(EngineAtWorkTest, ChangeBatchesNeverFailWhileSearchesRun) {
  ASSERT_FALSE(take_json(fw_scan_roots(index.engine())).contains("error"));
  search_while(index.engine(), [&] {
    for (int round = 0; round < 300; ++round) {
      const std::string folder = "tree/d" + std::to_string(round % 8);
      index.dir().write(folder + "/new " + std::to_string(round) + ".txt", "x");
      const std::string events = json::array({{{"path", index.dir().join(folder)}, {"recursive", false}}}).dump();
      json counts = take_json(fw_apply_events(index.engine(), events.c_str()));
      ASSERT_FALSE(counts.contains("error")) << "round " << round << ": " << counts;
    }
  });
}

// A rebuild empties the index and scans it again, and a full scan into an
// empty index drops its lookup indexes and builds them at the end: searches
// meanwhile answer (with what the index holds at that moment), never fail.
TEST_F(EngineAtWorkTest, SearchesAnswerWhileTheIndexIsRebuilt) {
  search_while(index.engine(), [&] {
    for (int round = 0; round < 20; ++round) {
      ASSERT_EQ(take(fw_wipe(index.engine())), R"({"ok":true})");
      json counts = take_json(fw_scan_roots(index.engine()));
      ASSERT_EQ(counts["files"], 400) << counts;
    }
  });
}

}  // namespace
}  // namespace ferrow::testing
