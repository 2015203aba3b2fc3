// Configuration patches: merging, bounding, storing, and what is refused.
#include <sqlite3.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;

// The reply has its keys in alphabetical order. One test compares this text exactly, so the order
// and the spacing matter.
constexpr const char* kDefaultsReply =
    R"({"cpu_target_percent":10,"exclude_extensions":[],"exclude_names":[],"exclude_paths":[],)"
    R"("include_hidden":false,"max_content_file_bytes":52428800,)"
    R"("roots":["~"],"use_default_exclusions":true})";

// The same values as in the reply, in the order used for storing. 52428800 is 50 * 1024 * 1024.
constexpr const char* kDefaultsStored =
    R"({"roots":["~"],"exclude_paths":[],"exclude_names":[],)"
    R"("exclude_extensions":[],"include_hidden":false,"use_default_exclusions":true,)"
    R"("cpu_target_percent":10,"max_content_file_bytes":52428800})";

// Replaces whole values by key, so a list in the changes takes the place of the default list and
// is not appended to it.
json defaults_with(const json& changes) {
  json expected = json::parse(kDefaultsReply);
  expected.update(changes);
  return expected;
}

TEST(Configure, AcceptedPatches) {
  struct Case {
    const char* patch;
    json changes;  // against the defaults
  };
  // The percentage is bounded to 1 to 100: 0 becomes 1, 250 becomes 100. Unknown keys are ignored,
  // "Roots" among them because case counts, and of two equal keys the last wins. The invalid byte
  // FF becomes the replacement character EF BF BD. JSON values that are not objects are accepted
  // and change nothing.
  const Case cases[] = {
      {R"({"cpu_target_percent":0})", {{"cpu_target_percent", 1}}},
      {R"({"cpu_target_percent":250})", {{"cpu_target_percent", 100}}},
      {R"({"cpu_target_percent":100})", {{"cpu_target_percent", 100}}},
      {R"({"cpu_target_percent":4294967295})", {{"cpu_target_percent", 100}}},
      {R"({"cpu_target_percent":55})", {{"cpu_target_percent", 55}}},
      {R"({"max_content_file_bytes":18446744073709551615})",
       {{"max_content_file_bytes", 18446744073709551615ull}}},
      {R"({"roots":["/r"],"colour":"blue"})", {{"roots", {"/r"}}}},
      {R"({"roots":[]})", {{"roots", json::array()}}},
      {R"({"roots":["/a"],"roots":["/b"]})", {{"roots", {"/b"}}}},
      {R"({"Roots":["/x"]})", json::object()},
      {R"({"exclude_extensions":[".TXT","..Md"]})", {{"exclude_extensions", {".TXT", "..Md"}}}},
      {R"({"include_hidden":true,"use_default_exclusions":false})",
       {{"include_hidden", true}, {"use_default_exclusions", false}}},
      {R"({"exclude_names":["Ω"],"exclude_paths":["/a/"]})", {{"exclude_names", {"Ω"}}, {"exclude_paths", {"/a/"}}}},
      {"{\"roots\":[\"/a\xff\"]}", {{"roots", {"/a\xEF\xBF\xBD"}}}},
      {" \t\r\n{\"roots\":[\"/w\"]} \n", {{"roots", {"/w"}}}},
      {"{}", json::object()},
      {"[]", json::object()},
      {"[[\"/array-form\"]]", json::object()},
      {R"("text")", json::object()},
      {"3", json::object()},
      {"null", json::object()},
      {"true", json::object()},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh index, since patches build on what is stored and would otherwise add
    // up.
    OpenIndex index;
    ASSERT_NE(index.engine(), nullptr);
    json expected = defaults_with(c.changes);
    EXPECT_EQ(json::parse(index.configure(c.patch)), expected) << c.patch;
    // Stored even when nothing changed, and the same after reopening.
    EXPECT_NE(index.meta_get("config"), R"({"value":null})") << c.patch;
    // After reopening, the configuration has to come from the database; the empty patch then
    // returns it unchanged.
    index.reopen();
    EXPECT_EQ(json::parse(index.configure("{}")), expected) << c.patch;
  }
}

// 100,000 levels of arrays in the value of key (200 KB of text).
std::string deeply_nested(const char* key) {
  // The brackets balance, so the text is well-formed JSON and depth is the sole reason to refuse
  // it.
  constexpr size_t kLevels = 100000;
  return std::string("{\"") + key + "\":" + std::string(kLevels, '[') + std::string(kLevels, ']') + "}";
}

TEST(Configure, RefusedPatchesChangeNothing) {
  struct Case {
    const char* patch;  // null: a null pointer
    const char* error;
  };
  constexpr const char* kNotObject = "config must be a JSON object";
  // The cases keep bare pointers into these strings, which must therefore outlive them. An ignored
  // key is tested as well, because the depth limit holds for its value too.
  static const std::string deep_known = deeply_nested("roots"), deep_unknown = deeply_nested("colour");
  auto nested = [](size_t levels) {
    return R"({"colour":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  // The object itself counts as a level: 31 arrays make 32 levels and pass, 32 arrays make 33 and
  // are refused.
  ASSERT_EQ(json::parse(OpenIndex().configure(nested(31).c_str())), json::parse(kDefaultsReply));
  static const std::string just_too_deep = nested(32);
  // Text that is not exactly one JSON value gets the fixed message; a byte order mark, a form feed
  // or a no-break space in front is enough. Well-formed objects with a wrong value get "bad
  // config: " and a detail. 50.0 and 1e2 fail although they are whole numbers, and 4294967296 is
  // one more than the largest percentage accepted before bounding.
  const Case cases[] = {
      {nullptr, kNotObject},
      {"", kNotObject},
      {"   ", kNotObject},
      {"{} x", kNotObject},
      {"{}{}", kNotObject},
      {"{", kNotObject},
      {"\xEF\xBB\xBF{}", kNotObject},
      {"\f{}", kNotObject},
      {"\xC2\xA0{}", kNotObject},
      {R"({"cpu_target_percent":-1})", "bad config: "},
      {R"({"cpu_target_percent":1.5})", "bad config: "},
      {R"({"cpu_target_percent":50.0})", "bad config: "},
      {R"({"cpu_target_percent":1e2})", "bad config: "},
      {R"({"cpu_target_percent":4294967296})", "bad config: "},
      {R"({"cpu_target_percent":"50"})", "bad config: "},
      {R"({"max_content_file_bytes":18446744073709551616})", "bad config: "},
      {R"({"roots":"/a"})", "bad config: "},
      {R"({"roots":["/a",1]})", "bad config: "},
      {R"({"include_hidden":null})", "bad config: "},
      {R"({"use_default_exclusions":0})", "bad config: "},
      {R"({"exclude_names":{}})", "bad config: "},
      {deep_known.c_str(), "bad config: "},
      {deep_unknown.c_str(), "bad config: "},
      {just_too_deep.c_str(), "bad config: "},
  };
  OpenIndex index;
  // A root other than the default is stored first, so that a reset to the defaults would be
  // noticed as well as a partial change.
  ASSERT_EQ(index.configure(R"({"roots":["/kept"]})").find("error"), std::string::npos);
  std::string stored = index.meta_get("config");
  for (const auto& c : cases) {
    json reply = json::parse(take(fw_configure(index.engine(), c.patch)));
    ASSERT_EQ(reply.size(), 1u) << (c.patch ? c.patch : "(null)");
    std::string error = reply.value("error", "");
    // The view makes this a comparison of the texts and not of the two pointers.
    if (std::string_view(c.error) == kNotObject) {
      EXPECT_EQ(error, kNotObject) << (c.patch ? c.patch : "(null)");
    } else {
      // The prefix alone is not enough: some detail has to follow it.
      EXPECT_TRUE(error.starts_with(c.error) && error.size() > std::string_view(c.error).size())
          << std::string_view(c.patch).substr(0, 40) << " -> " << error;
    }
    // The stored text and the roots in force are checked separately, since a refused patch must
    // leave both as they were.
    EXPECT_EQ(index.meta_get("config"), stored) << (c.patch ? std::string_view(c.patch).substr(0, 40) : "(null)");
    EXPECT_EQ(index.stats()["roots"], json({"/kept"})) << (c.patch ? c.patch : "(null)");
  }
}

TEST(Configure, StoredFormIsCompactInDeclarationOrderAndPatchesAccumulate) {
  OpenIndex index;
  EXPECT_EQ(index.configure("{}"), kDefaultsReply);
  // The stored configuration comes back as a JSON string inside the reply, so one parse yields its
  // exact text for comparison.
  EXPECT_EQ(json::parse(index.meta_get("config"))["value"], kDefaultsStored);

  index.configure(R"({"roots":["/r/Ünï"],"exclude_extensions":[".TXT"]})");
  // This patch names other keys than the first, whose roots and extensions must survive. Letters
  // such as Ü are stored as they are, while the quote and the backslash are escaped.
  index.configure(R"({"exclude_paths":["/r/Ünï/skip\"q\\"],"cpu_target_percent":7})");
  EXPECT_EQ(json::parse(index.meta_get("config"))["value"],
            R"({"roots":["/r/Ünï"],"exclude_paths":["/r/Ünï/skip\"q\\"],"exclude_names":[],)"
            R"("exclude_extensions":[".TXT"],"include_hidden":false,"use_default_exclusions":true,)"
            R"("cpu_target_percent":7,"max_content_file_bytes":52428800})");
}

TEST(Configure, WorksWhilePaused) {
  OpenIndex index;
  // Pausing holds back content batches, but a patch is still applied and answered.
  fw_set_paused(index.engine(), true);
  EXPECT_EQ(json::parse(index.configure(R"({"roots":["/p"]})"))["roots"], json({"/p"}));
}

TEST(Configure, UnreadableStoredConfigurationOpensWithDefaultsAndStaysStored) {
  // Stored text is read more strictly than a patch: a repeated key, where a patch takes the last
  // value, makes it unreadable here. An array as such is allowed, but the 1 in "[1]" is no list of
  // roots.
  for (const char* stored : {"word", R"({"roots":["/a"],"roots":["/b"]})", "\xEF\xBB\xBF{}", "[1]", ""}) {
    OpenIndex index;
    index.meta_set("config", stored);  // not in force until the next opening
    EXPECT_EQ(index.stats()["roots"].size(), 1u);
    index.reopen();
    ASSERT_NE(index.engine(), nullptr);
    // The key is unknown because of its capital, so its value does not matter and the reply shows
    // the configuration in force.
    EXPECT_EQ(index.configure("{\"Roots\":0}"), kDefaultsReply) << stored;
    // The patch above was stored over the unreadable text, so that text is put back to see whether
    // opening alone leaves it untouched.
    index.meta_set("config", stored);
    index.reopen();
    EXPECT_EQ(json::parse(index.meta_get("config"))["value"], stored);
  }
}

TEST(Configure, StoredConfigurationInArrayFormIsRead) {
  OpenIndex index;
  // The elements are taken in the order of the stored form, first the roots and then the excluded
  // paths. The same form sent as a patch changes nothing.
  index.meta_set("config", R"([["/x"],["/y"]])");
  index.reopen();
  json stats = index.stats();
  EXPECT_EQ(stats["roots"], json({"/x"}));
  // The list may hold other exclusions besides the configured one, so the path is counted instead
  // of comparing the whole list.
  EXPECT_TRUE(std::ranges::count(stats["exclusions"], json("/y")) == 1) << stats["exclusions"].dump();
}

TEST(Configure, RefusedStoreKeepsPreviousConfiguration) {
  OpenIndex index;
  // Makes sure the row exists: the trigger below fires on updates, and a first insert would get
  // past it.
  index.configure(R"({"roots":["/before"]})");
  {
    // The trigger becomes part of the database file, so it also applies to the engine's own
    // connection, which stays open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(index.db_path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON meta BEGIN SELECT RAISE(ABORT, 'meta is "
                           "read-only'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  EXPECT_EQ(index.configure(R"({"roots":["/after"]})"), R"({"error":"meta is read-only"})");
  // The new roots must not take effect in memory when they could not be stored.
  EXPECT_EQ(index.stats()["roots"], json({"/before"}));
  // Even a patch that changes nothing is written, so it meets the same refusal.
  EXPECT_EQ(json::parse(index.configure("[]"))["error"], "meta is read-only");
}

}  // namespace
}  // namespace ferrow::testing
