// An Indexer on a scripted engine, fake streams and fake heat, battery and
// idle sources, on manual executors sharing one virtual clock. The engine's
// meta table is a map the test can read and seed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/indexing/indexer.h"
#include "app/tests/support/fake_engine_api.h"
#include "app/tests/support/fake_event_streams.h"
#include "app/tests/support/fake_system_state.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app::testing {

inline constexpr const char* kSupportDir = "/home/u/.local/share/Ferrow";
inline constexpr const char* kHome = "/home/u";
inline constexpr uint64_t kNowId = 5'000'000;

// Engine answers the tests give.
inline constexpr const char* kScanDone = R"({"cancelled":false,"dirs":1,"files":2,"ms":1,"removed":0})";
inline constexpr const char* kSomeLeft = R"({"indexed":50,"ms":190,"remaining":7,"skipped":0})";
inline constexpr const char* kNoneLeft = R"({"indexed":3,"ms":20,"remaining":0,"skipped":0})";

// The engine's meta table behind fw_meta_get and fw_meta_set.
class FakeMeta {
 public:
  explicit FakeMeta(FakeEngineApi& api) {
    api.on("fw_meta_get", [this](const FakeEngineApi::Call& c) -> FakeEngineApi::Reply {
      std::lock_guard lock(mu_);
      auto it = values_.find(*c.args[0]);
      return nlohmann::json{{"value", it == values_.end() ? nlohmann::json() : nlohmann::json(it->second)}}.dump();
    });
    api.on("fw_meta_set", [this](const FakeEngineApi::Call& c) -> FakeEngineApi::Reply {
      std::lock_guard lock(mu_);
      values_[*c.args[0]] = *c.args[1];
      return R"({"ok":true})";
    });
  }
  std::optional<std::string> get(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  void set(const std::string& key, const std::string& value) {
    std::lock_guard lock(mu_);
    values_[key] = value;
  }
  void erase(const std::string& key) {
    std::lock_guard lock(mu_);
    values_.erase(key);
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> values_;
};

// The snapshot of the settings with these roots and switches.
inline SettingsSnapshot settingsWith(std::vector<std::string> roots, bool powerAdapterOnly = false,
                                     bool idleOnly = false) {
  SettingsSnapshot s;
  s.roots = std::move(roots);
  s.powerAdapterOnly = powerAdapterOnly;
  s.idleOnly = idleOnly;
  return s;
}

class IndexerHarness : public ::testing::Test {
 protected:
  // Makes the Indexer, on the manual queue unless another is given, and on
  // `contentWorker` with `stopContentWorker` (the manual worker when none);
  // start() is left to the test.
  Indexer& make(SettingsSnapshot settings = settingsWith({kHome}), Executor* on = nullptr,
                std::function<bool(Nanos)> stop = {}) {
    Indexer::Platform p;
    p.queue = on ? on : &queue;
    p.stopQueue = stop ? std::move(stop) : [this](Nanos) {
      run();
      return true;
    };
    p.contentWorker = contentWorker;
    p.stopContentWorker = stopContentWorker ? stopContentWorker : [this](Nanos) {
      worker.runUntilIdle();
      return true;
    };
    p.main = &main;
    p.streams = &streams;
    p.thermal = &thermal;
    p.power = &power;
    p.idle = &idle;
    p.ids = &ids;
    p.wallClock = [] {
      using namespace std::chrono;
      return sys_days{year{2026} / March / 1} + hours{9} + minutes{15};
    };
    Indexer::Options o;
    o.supportDir = kSupportDir;
    o.appRoots = {"/Applications", "/usr/share/applications"};
    indexer = std::make_unique<Indexer>(core, std::move(settings), p, o);
    return *indexer;
  }
  // Starts on an index whose first scan was done on an earlier run.
  void startIndexed(SettingsSnapshot settings = settingsWith({kHome})) {
    meta.set("last_scan_complete", "2026-02-01T00:00:00Z");
    make(std::move(settings)).start();
    run();
  }
  // Runs what is posted and what is due now (a step asked for after 0 s).
  void run() { clock.advance(Nanos::zero()); }
  void advance(Nanos d) { clock.advance(d); }

  // Names of the engine calls made so far, without the reply frees and meta
  // traffic unless asked for.
  std::vector<std::string> callNames(bool with_meta = false) const {
    std::vector<std::string> names;
    for (const auto& c : api.calls()) {
      if (c.function == "fw_string_free" || c.function == "fw_engine_open") continue;
      if (!with_meta && (c.function == "fw_meta_get" || c.function == "fw_meta_set")) continue;
      names.push_back(c.function);
    }
    return names;
  }
  size_t count(std::string_view function) const { return api.calls(function).size(); }
  // The paths of every fw_apply_events call, in order.
  std::vector<nlohmann::json> batchesSent() const {
    std::vector<nlohmann::json> out;
    for (const auto& c : api.calls("fw_apply_events")) out.push_back(nlohmann::json::parse(*c.args[0]));
    return out;
  }
  FakeEventStreams::Stream& rootsStream() { return streams.latestOver(kHome); }
  void push(std::vector<StreamEvent> events) {
    streams.push(rootsStream(), std::move(events));
    run();
  }

  FakeEngineApi api;
  FakeMeta meta{api};
  ManualClock clock;
  ManualExecutor queue{clock};
  ManualExecutor main{clock};
  ManualExecutor worker{clock};  // the content worker; on the same clock, so run() runs its batches too
  Executor* contentWorker = &worker;
  std::function<bool(Nanos)> stopContentWorker;
  FakeEventStreams streams;
  FakeThermal thermal;
  FakePower power;
  FakeIdle idle;
  EventIds ids{[] { return kNowId; }};
  std::shared_ptr<Core> core = Core::open("/home/u/.local/share/Ferrow/index.sqlite", api);
  std::unique_ptr<Indexer> indexer;
};

}  // namespace ferrow::app::testing
