// The real table reaches the export of the same name: each answers with its
// own reply shape, and the exports without a reply that can be observed show
// their effect.
#include "app/platform/engine_api.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using Keys = std::set<std::string>;

// Gives each test a real engine on a database in its own temporary folder. The order of the
// members matters: engine_ is opened through api_ on a path inside dir_, so both must be declared
// before it. TearDown closes the engine before dir_ is destroyed.
class RealEngineApiTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no export is called with a null
  // engine from there.
  void SetUp() override { ASSERT_NE(engine_, nullptr); }
  void TearDown() override { api_.fw_engine_close(engine_); }

  // Takes over the reply: it is parsed into a value of its own and then given back through
  // fw_string_free. The pointer must not be used afterwards.
  nlohmann::json take(char* reply) {
    EXPECT_NE(reply, nullptr);
    auto value = nlohmann::json::parse(reply);
    api_.fw_string_free(reply);
    return value;
  }
  // Keeps only the names of the top-level keys, since values such as timings differ from run to
  // run.
  Keys keys(char* reply) {
    Keys found;
    // Held in a local because items() refers to the object and does not keep it alive during the
    // loop.
    const auto object = take(reply);
    for (const auto& [key, value] : object.items()) found.insert(key);
    return found;
  }

  ferrow::testing::TempDir dir_;
  EngineApi& api_ = realEngineApi();
  FwEngine* engine_ = api_.fw_engine_open(dir_.join("index.sqlite").c_str());
};

TEST_F(RealEngineApiTest, EachReplyExportAnswersItsOwnShape) {
  struct Case {
    const char* name;
    std::function<char*(EngineApi&, FwEngine*)> call;
    Keys keys;
  };
  const Keys counts = {"cancelled", "dirs", "errors", "files", "ms", "removed", "renamed", "upserted"};
  // Calls go through the table, so an entry wired to another export shows up as a foreign set of
  // keys. For fw_parse_query the expected keys come from calling the export directly.
  const Case cases[] = {
      {"fw_scan_roots", [](EngineApi& a, FwEngine* e) { return a.fw_scan_roots(e); }, counts},
      {"fw_apply_events", [](EngineApi& a, FwEngine* e) { return a.fw_apply_events(e, "[]"); }, counts},
      {"fw_index_content", [](EngineApi& a, FwEngine* e) { return a.fw_index_content(e, 1, 1); },
       {"indexed", "ms", "remaining", "skipped"}},
      {"fw_search_names", [](EngineApi& a, FwEngine* e) { return a.fw_search_names(e, "x", 1, 0); },
       {"generation", "more", "ms", "query", "results", "total"}},
      {"fw_search_content", [](EngineApi& a, FwEngine* e) { return a.fw_search_content(e, "x", 1, 0); },
       {"generation", "ms", "query", "results", "suggestion", "total"}},
      {"fw_search_apps", [](EngineApi& a, FwEngine* e) { return a.fw_search_apps(e, "x", 1); },
       {"ms", "query", "results", "total"}},
      {"fw_apps_refresh", [](EngineApi& a, FwEngine* e) { return a.fw_apps_refresh(e, "[]"); }, {"count", "ms"}},
      {"fw_meta_get", [](EngineApi& a, FwEngine* e) { return a.fw_meta_get(e, "k"); }, {"value"}},
      {"fw_meta_set", [](EngineApi& a, FwEngine* e) { return a.fw_meta_set(e, "k", "v"); }, {"ok"}},
      {"fw_wipe", [](EngineApi& a, FwEngine* e) { return a.fw_wipe(e); }, {"ok"}},
      {"fw_parse_query", [](EngineApi& a, FwEngine*) { return a.fw_parse_query("x"); },
       keys(::fw_parse_query("x"))},
  };
  for (const auto& c : cases) EXPECT_EQ(keys(c.call(api_, engine_)), c.keys) << c.name;

  // Checked twice: the reply echoes the setting, and the separate fw_stats call shows that the
  // roots reached the engine's state.
  auto config = take(api_.fw_configure(engine_, R"({"cpu_target_percent":42,"roots":["/r"]})"));
  EXPECT_EQ(config["cpu_target_percent"], 42);
  EXPECT_EQ(take(api_.fw_stats(engine_))["roots"], nlohmann::json::array({"/r"}));
}

TEST_F(RealEngineApiTest, ExportsWithoutAReplyReachTheEngine) {
  // Gives the wipe something to forget; without this value, the null below would prove nothing.
  take(api_.fw_meta_set(engine_, "last_scan_complete", "2024-01-01T00:00:00Z"));
  take(api_.fw_wipe(engine_));  // forgets the scan's meta keys
  EXPECT_EQ(take(api_.fw_meta_get(engine_, "last_scan_complete"))["value"], nullptr);

  // The path goes in with a trailing slash and is listed without one.
  api_.fw_set_volume_online(engine_, "/media/usb/", false);
  EXPECT_EQ(take(api_.fw_stats(engine_))["offline_volumes"], nlohmann::json::array({"/media/usb"}));

  api_.fw_set_paused(engine_, true);
  // A paused engine answers with this object alone, without the usual counts; the keys return once
  // it is resumed.
  EXPECT_EQ(take(api_.fw_scan_roots(engine_)), nlohmann::json({{"paused", true}}));
  api_.fw_set_paused(engine_, false);
  EXPECT_TRUE(take(api_.fw_scan_roots(engine_)).contains("files"));
}

}  // namespace
}  // namespace ferrow::app
