// Hostile arguments at the C boundary: every text argument null and
// ill-formed in each way UTF-8 can be, limits and generations at their
// extremes, and every JSON type where another is expected. Each answer is a
// reply the interface allows, and what the exports promise for such input.
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ferrow.h"
#include "robust/index_check.h"
#include "robust/replies.h"
#include "util/unicode.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

// Each kind of ill-formed UTF-8, alone and inside ordinary text.
const std::vector<std::string>& ill_formed() {
  static const std::vector<std::string> texts = {
      "\xFF",                       // never a UTF-8 byte
      "\x80",                       // lone continuation
      "a\xC3(b",                    // lead without its continuation
      "\xE2\x82",                   // cut short at the end
      "\xC0\xAF",                   // overlong "/"
      "\xED\xA0\x80",               // a surrogate
      "\xF4\x90\x80\x80",           // above U+10FFFF
      "report \xF0\x9F\x98 2024",   // a four-byte character cut short
      "caf\xC3\xA9 \xFE\xFE name:", // valid and ill-formed mixed
  };
  return texts;
}

class Boundary : public ::testing::Test {
 protected:
  void SetUp() override {
    write_tree(dir_, "tree", 3, 4);
    engine_ = fw_engine_open(dir_.join("index/index.sqlite").c_str());
    ASSERT_NE(engine_, nullptr);
    json patch = {{"roots", {dir_.join("tree")}}, {"use_default_exclusions", false}};
    ASSERT_EQ(reply_problem(take_reply(fw_configure(engine_, patch.dump().c_str())), ReplyKind::kConfigure), "");
    take_reply(fw_scan_roots(engine_));
    take_reply(fw_index_content(engine_, 100, 10000));
  }
  void TearDown() override { fw_engine_close(engine_); }

  json reply(char* text, ReplyKind kind) {
    std::string s = take_reply(text);
    EXPECT_EQ(reply_problem(s, kind), "");
    return json::parse(s, nullptr, false);
  }

  TempDir dir_;
  FwEngine* engine_ = nullptr;
};

TEST_F(Boundary, QueryTextsAreReadWithReplacementCharacters) {
  std::vector<const char*> texts = {nullptr, ""};
  for (const std::string& t : ill_formed()) texts.push_back(t.c_str());
  for (const char* t : texts) {
    const std::string expected = t == nullptr ? "" : unicode::lossy_utf8(t);
    SCOPED_TRACE(expected);
    json names = reply(fw_search_names(engine_, t, 20, 0), ReplyKind::kSearchNames);
    EXPECT_EQ(names["query"], expected);
    json content = reply(fw_search_content(engine_, t, 20, 0), ReplyKind::kSearchContent);
    EXPECT_EQ(content["query"], expected);
    json apps = reply(fw_search_apps(engine_, t, 20), ReplyKind::kSearchApps);
    EXPECT_EQ(apps["query"], expected);
    json parsed = reply(fw_parse_query(t), ReplyKind::kParseQuery);
    EXPECT_TRUE(unicode::is_valid_utf8(parsed.dump()));
  }
}

TEST_F(Boundary, LimitsAndGenerationsAtTheirExtremes) {
  const uint32_t limits[] = {0, 1, std::numeric_limits<uint32_t>::max()};
  const uint64_t generations[] = {0, std::numeric_limits<uint64_t>::max()};
  for (uint32_t limit : limits) {
    for (uint64_t g : generations) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", generation " + std::to_string(g));
      json names = reply(fw_search_names(engine_, "note", limit, g), ReplyKind::kSearchNames);
      json content = reply(fw_search_content(engine_, "quarterly", limit, g), ReplyKind::kSearchContent);
      for (const json& r : {names, content}) {
        if (r.contains("results")) {
          EXPECT_GE(r["results"].size(), 1u);  // a limit of 0 is a limit of 1
          if (limit <= 1) {
            EXPECT_EQ(r["results"].size(), 1u);
          }
          EXPECT_EQ(r["generation"], g);
        }
      }
    }
    reply(fw_search_apps(engine_, "a", limit), ReplyKind::kSearchApps);
  }
  // The largest limit is no limit at all, not a small one after an overflow.
  for (auto search : {fw_search_names, fw_search_content}) {
    json all = json::parse(take_reply(search(engine_, "note", 1000, 0)));
    json most = json::parse(take_reply(search(engine_, "note", std::numeric_limits<uint32_t>::max(), 0)));
    EXPECT_EQ(most["results"].size(), all["results"].size()) << most;
    EXPECT_EQ(most["total"], all["total"]);
  }
  // A generation raised to the top cancels every search that starts below it.
  fw_begin_query(engine_, std::numeric_limits<uint64_t>::max());
  fw_begin_query(engine_, 0);  // never lowers it
  reply(fw_search_names(engine_, "note", 10, 1), ReplyKind::kSearchNames);

  for (uint32_t batch : limits) {
    for (uint32_t budget : {0u, std::numeric_limits<uint32_t>::max()}) {
      reply(fw_index_content(engine_, batch, budget), ReplyKind::kIndexContent);
    }
  }
}

// A configuration key given each JSON type but its own is refused with
// "bad config: ..." and changes nothing.
TEST_F(Boundary, EveryWrongJsonTypeForEachConfigurationKey) {
  const json before = reply(fw_configure(engine_, "{}"), ReplyKind::kConfigure);
  const std::vector<json> values = {nullptr, true, -1, 1.5, 1e300, "text", json::array({1}), json::object()};
  for (const auto& [key, current] : before.items()) {
    for (const json& v : values) {
      const bool same_type = (current.is_boolean() && v.is_boolean()) ||
                             (current.is_array() && v.is_array() && v.empty()) ||
                             (current.is_number_unsigned() && v.is_number_unsigned());
      if (same_type) continue;
      json patch = {{key, v}};
      json r = reply(fw_configure(engine_, patch.dump().c_str()), ReplyKind::kConfigure);
      ASSERT_TRUE(r.contains("error")) << patch << " " << r;
      EXPECT_TRUE(r["error"].get<std::string>().starts_with("bad config: ")) << r;
    }
  }
  EXPECT_EQ(reply(fw_configure(engine_, "{}"), ReplyKind::kConfigure), before);
  // Not one JSON value: refused as such.
  for (const char* text : {static_cast<const char*>(nullptr), "", "{", "{} {}", "\xFF", "{\"roots\":[\"/a\"]} x"}) {
    json r = reply(fw_configure(engine_, text), ReplyKind::kConfigure);
    EXPECT_EQ(r, json({{"error", "config must be a JSON object"}})) << (text ? text : "(null)");
  }
  // Ill-formed UTF-8 inside a string is read as U+FFFD, not refused.
  for (const std::string& t : ill_formed()) {
    json r = reply(fw_configure(engine_, ("{\"exclude_names\":[\"" + t + "\"]}").c_str()), ReplyKind::kConfigure);
    ASSERT_TRUE(r.contains("exclude_names")) << r;
    EXPECT_EQ(r["exclude_names"], json::array({unicode::lossy_utf8(t)}));
  }
}

TEST_F(Boundary, EveryWrongJsonTypeInAnEventList) {
  const std::string path = dir_.join("tree");
  const std::vector<std::string> refused = {
      "null", "true", "1", "\"" + path + "\"", "{}", "{\"path\":\"" + path + "\"}",
      "[null]", "[1]", "[\"" + path + "\"]", "[[]]", "[[1]]", "[[\"" + path + "\",1]]",
      "[[\"" + path + "\",true,true]]", "[{}]", "[{\"path\":1}]", "[{\"path\":null}]",
      "[{\"path\":\"" + path + "\",\"recursive\":1}]", "[{\"path\":\"" + path + "\",\"recursive\":null}]",
      "[{\"path\":\"a\",\"path\":\"b\"}]", "", "[", "[] []",
      std::string(100000, '[') + std::string(100000, ']'),  // nesting past any stack
  };
  std::vector<const char*> texts = {nullptr};
  for (const std::string& t : refused) texts.push_back(t.c_str());
  for (const char* t : texts) {
    json r = reply(fw_apply_events(engine_, t), ReplyKind::kScan);
    EXPECT_EQ(r, json({{"error", "events must be a JSON array of {path, recursive}"}})) << (t ? t : "(null)");
  }
  for (const std::string& t : ill_formed()) {
    json r = reply(fw_apply_events(engine_, ("[[\"" + path + "/" + t + "\",true]]").c_str()), ReplyKind::kScan);
    EXPECT_EQ(r["cancelled"], false) << r;
  }
}

// Anything but an array of strings is the empty list, which means the
// default application folders: never an error.
TEST_F(Boundary, EveryWrongJsonTypeForApplicationFolders) {
  std::vector<const char*> texts = {nullptr, "", "null", "true", "1", "\"/usr/share/applications\"", "{}",
                                    "[1]", "[null]", "[[]]", "[\"/a\"] x", "\xFF"};
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  texts.push_back(deep.c_str());
  for (const std::string& t : ill_formed()) texts.push_back(t.c_str());
  for (const char* t : texts) reply(fw_apps_refresh(engine_, t), ReplyKind::kAppsRefresh);
}

TEST_F(Boundary, MetaKeysValuesAndVolumePathsOfEveryForm) {
  std::vector<const char*> texts = {nullptr, ""};
  for (const std::string& t : ill_formed()) texts.push_back(t.c_str());
  for (const char* key : texts) {
    for (const char* value : texts) {
      reply(fw_meta_set(engine_, key, value), ReplyKind::kOk);
      json got = reply(fw_meta_get(engine_, key), ReplyKind::kMetaGet);
      EXPECT_EQ(got["value"], value == nullptr ? "" : unicode::lossy_utf8(value));
    }
    fw_set_volume_online(engine_, key, false);
  }
  std::set<std::string> volumes = {""};  // a null path changes nothing
  for (const std::string& t : ill_formed()) volumes.insert(unicode::lossy_utf8(t));
  json stats = reply(fw_stats(engine_), ReplyKind::kStats);
  EXPECT_EQ(stats["offline_volumes"].size(), volumes.size()) << stats["offline_volumes"];
  for (const char* key : texts) fw_set_volume_online(engine_, key, true);
  EXPECT_EQ(reply(fw_stats(engine_), ReplyKind::kStats)["offline_volumes"], json::array());
}

TEST(BoundaryOpen, DatabasePathsOfEveryForm) {
  TempDir dir;
  for (const std::string& t : ill_formed()) {
    std::string path = dir.join("x" + t + ".sqlite");
    FwEngine* e = fw_engine_open(path.c_str());
    ASSERT_NE(e, nullptr) << path;
    EXPECT_EQ(reply_problem(take_reply(fw_stats(e)), ReplyKind::kStats), "");
    fw_engine_close(e);
  }
}

}  // namespace
}  // namespace ferrow::testing
