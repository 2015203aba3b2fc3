// Every export at once on one engine: searches of all kinds and statistics
// on several threads while scans, change batches, content batches,
// configuration, pause and resume, cancellation, offline volumes and wipes
// run on others, for a fixed number of rounds. No call may hang (a watchdog
// ends the run when one takes far longer than any should), and every reply
// must be a reply the interface allows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ferrow.h"
#include "robust/index_check.h"
#include "robust/replies.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A call that has not returned after this long is taken for a deadlock; the
// bound is loose enough for ThreadSanitizer on a busy machine.
constexpr auto kHangBound = std::chrono::seconds(120);

constexpr int kIndexingRounds = 40;

// In-flight calls, one slot per thread, watched by a thread of its own.
class Watchdog {
 public:
  explicit Watchdog(size_t threads) : slots_(threads) {
    thread_ = std::thread([this] { watch(); });
  }
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  // Runs call as thread `slot`'s current call named `what`.
  template <class F>
  auto timed(size_t slot, const char* what, F&& call) {
    slots_[slot].what.store(what);
    slots_[slot].since_ns.store(Clock::now().time_since_epoch().count());
    auto result = call();
    slots_[slot].since_ns.store(0);
    return result;
  }

 private:
  struct Slot {
    std::atomic<const char*> what{nullptr};
    std::atomic<Clock::rep> since_ns{0};
  };
  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto now = Clock::now().time_since_epoch().count();
      for (const Slot& s : slots_) {
        auto since = s.since_ns.load();
        if (since != 0 && Clock::duration(now - since) > kHangBound) {
          std::fprintf(stderr, "%s has not returned for %lld s: a deadlock\n", s.what.load(),
                       static_cast<long long>(kHangBound.count()));
          std::abort();
        }
      }
    }
  }
  std::vector<Slot> slots_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Stress {
 public:
  Stress() {
    write_tree(dir_, "tree", 24, 20);
    engine_ = fw_engine_open(dir_.join("index/index.sqlite").c_str());
  }
  ~Stress() { fw_engine_close(engine_); }

  FwEngine* engine() const { return engine_; }
  const TempDir& dir() const { return dir_; }

  // Checks a reply's shape; keeps the first problem of the run.
  void check(const std::string& reply, ReplyKind kind) {
    std::string problem = reply_problem(reply, kind);

    if (problem.empty()) return;
    std::lock_guard lock(mu_);
    problems_.push_back(std::move(problem));
  }
  std::vector<std::string> problems() const {
    std::lock_guard lock(mu_);
    return problems_;
  }

 private:
  TempDir dir_;
  FwEngine* engine_ = nullptr;
  mutable std::mutex mu_;
  std::vector<std::string> problems_;
};

TEST(Stress, EveryExportAtOnce) {
  Stress s;
  FwEngine* e = s.engine();
  ASSERT_NE(e, nullptr);
  const std::string root = s.dir().join("tree");
  const std::string configs[] = {
      json{{"roots", {root}}, {"use_default_exclusions", false}, {"cpu_target_percent", 100}}.dump(),
      json{{"roots", {root, root + "/group1"}}, {"exclude_extensions", {"log"}}, {"cpu_target_percent", 50}}.dump(),
  };
  const std::string events =
      json::array({{{"path", root + "/group0"}, {"recursive", true}}, {root + "/group2/folder2", false}}).dump();
  s.check(take_reply(fw_configure(e, configs[0].c_str())), ReplyKind::kConfigure);

  constexpr size_t kSearchers = 3;
  enum Slots : size_t { kIndexer = kSearchers, kStats, kFlags, kSlotCount };
  Watchdog dog(kSlotCount);
  std::atomic<bool> indexing_done{false};
  std::atomic<uint64_t> generation{0};

  std::vector<std::thread> threads;
  // Indexing: every round runs each kind of indexing work once.
  threads.emplace_back([&] {
    for (int round = 0; round < kIndexingRounds; ++round) {
      const std::string& config = configs[round % 2];
      s.check(dog.timed(kIndexer, "fw_configure", [&] { return take_reply(fw_configure(e, config.c_str())); }),
              ReplyKind::kConfigure);
      s.check(dog.timed(kIndexer, "fw_scan_roots", [&] { return take_reply(fw_scan_roots(e)); }), ReplyKind::kScan);
      s.check(dog.timed(kIndexer, "fw_apply_events", [&] { return take_reply(fw_apply_events(e, events.c_str())); }),
              ReplyKind::kScan);
      s.check(dog.timed(kIndexer, "fw_index_content", [&] { return take_reply(fw_index_content(e, 20, 50)); }),
              ReplyKind::kIndexContent);
      if (round % 4 == 3) {
        s.check(dog.timed(kIndexer, "fw_wipe", [&] { return take_reply(fw_wipe(e)); }), ReplyKind::kOk);
      }
      if (round % 3 == 1) {
        s.check(dog.timed(kIndexer, "fw_apps_refresh",
                          [&] { return take_reply(fw_apps_refresh(e, ("[\"" + root + "\"]").c_str())); }),
                ReplyKind::kAppsRefresh);
      }
    }
    indexing_done = true;
  });
  // Searches of all kinds, each with a newer generation, overtaking each other.
  for (size_t t = 0; t < kSearchers; ++t) {
    threads.emplace_back([&, t] {
      const char* queries[] = {"note", "quarterly report", "ext:txt alpha", "folder", "\"document 3\"", "qaurterly"};
      for (size_t i = 0; !indexing_done; ++i) {
        const char* q = queries[(i + t) % std::size(queries)];
        uint64_t g = ++generation;
        dog.timed(t, "fw_begin_query", [&] { fw_begin_query(e, g); return 0; });
        s.check(dog.timed(t, "fw_search_names", [&] { return take_reply(fw_search_names(e, q, 50, g)); }),
                ReplyKind::kSearchNames);
        s.check(dog.timed(t, "fw_search_content", [&] { return take_reply(fw_search_content(e, q, 20, g)); }),
                ReplyKind::kSearchContent);
        s.check(dog.timed(t, "fw_search_apps", [&] { return take_reply(fw_search_apps(e, q, 10)); }),
                ReplyKind::kSearchApps);
      }
    });
  }
  threads.emplace_back([&] {
    while (!indexing_done) {
      s.check(dog.timed(kStats, "fw_stats", [&] { return take_reply(fw_stats(e)); }), ReplyKind::kStats);
      s.check(dog.timed(kStats, "fw_meta_get", [&] { return take_reply(fw_meta_get(e, "scan_gen")); }),
              ReplyKind::kMetaGet);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // Pause and resume, cancellation and volumes coming and going.
  threads.emplace_back([&] {
    for (int i = 0; !indexing_done; ++i) {
      dog.timed(kFlags, "fw_set_paused", [&] { fw_set_paused(e, i % 4 == 1); return 0; });
      if (i % 5 == 2) dog.timed(kFlags, "fw_cancel_indexing", [&] { fw_cancel_indexing(e); return 0; });
      dog.timed(kFlags, "fw_set_volume_online",
                [&] { fw_set_volume_online(e, (root + "/group3").c_str(), i % 2 == 0); return 0; });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fw_set_paused(e, false);
  });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(s.problems(), std::vector<std::string>());
  // Whatever the order of events was, the index is sound and the engine works.
  EXPECT_EQ(index_problems(s.dir().join("index/index.sqlite")), "");
  json counts = json::parse(take_reply(fw_scan_roots(e)));
  EXPECT_EQ(counts["cancelled"], false) << counts;
}

}  // namespace
}  // namespace ferrow::testing
