// The application's search backend over Core, with a scripted engine: what
// reaches the engine, and how each kind of reply becomes an answer.
#include "app/launcher/core_search_backend.h"

#include <gtest/gtest.h>

#include "app/tests/support/fake_engine_api.h"

namespace ferrow::app {
namespace {

using testing::FakeEngineApi;

// Puts a real Core over a scripted engine: replies are set and calls recorded by the engine
// function's name. api_ is declared before core_ and backend_, so it is destroyed after them.
class CoreSearchBackendTest : public ::testing::Test {
 protected:
  FakeEngineApi api_;
  std::shared_ptr<Core> core_ = Core::open("/index.sqlite", api_);
  CoreSearchBackend backend_{core_};
};

TEST_F(CoreSearchBackendTest, PassesTheTextLimitAndGeneration) {
  backend_.beginQuery(7);
  (void)backend_.searchApps("word", 50);
  (void)backend_.searchNames("word", 200, 7);
  (void)backend_.searchContent("word", 100, 7);
  // Arguments are recorded as text, in parameter order. An app search passes no generation, while
  // names and contents repeat the one given to beginQuery.
  ASSERT_EQ(api_.calls("fw_begin_query").size(), 1u);
  EXPECT_EQ(api_.calls("fw_begin_query")[0].args, (FakeEngineApi::Args{"7"}));
  EXPECT_EQ(api_.calls("fw_search_apps")[0].args, (FakeEngineApi::Args{"word", "50"}));
  EXPECT_EQ(api_.calls("fw_search_names")[0].args, (FakeEngineApi::Args{"word", "200", "7"}));
  EXPECT_EQ(api_.calls("fw_search_content")[0].args, (FakeEngineApi::Args{"word", "100", "7"}));
}

TEST_F(CoreSearchBackendTest, EachRowKindBecomesAHit) {
  api_.reply("fw_search_apps",
             R"({"results":[{"name":"Editor","path":"/apps/e.desktop","bundle_id":"e.desktop","kind":"exact"}],)"
             R"("total":1,"ms":0.5})");
  api_.reply("fw_search_names",
             R"({"results":[{"name":"a.txt","path":"/a.txt","size":3,"mtime":1.5,"kind":"prefix"},)"
             R"({"name":"d","path":"/d","is_dir":true}]})");
  api_.reply("fw_search_content",
             "{\"results\":[{\"name\":\"c.md\",\"path\":\"/c.md\",\"size\":9,\"mtime\":2,\"score\":1.5,"
             "\"excerpt\":\"a \\u0002word\\u0003\"}],\"suggestion\":\"ward\",\"total\":40,\"ms\":3}");

  const SearchOutcome apps = backend_.searchApps("e", 50);
  ASSERT_TRUE(apps);
  // The row is compared whole. The reply has no size, mtime, excerpt or is_dir, so the first three
  // stay empty and isDir is false.
  SearchHit app{.name = "Editor", .path = "/apps/e.desktop", .isDir = false, .kind = "exact", .size = {},
                .mtime = {}, .excerpt = {}, .bundleID = "e.desktop"};
  EXPECT_EQ(apps->results, std::vector<SearchHit>{app});
  EXPECT_EQ(apps->total, 1);
  EXPECT_EQ(apps->ms, 0.5);

  const SearchOutcome names = backend_.searchNames("a", 200, 1);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->results.size(), 2u);
  EXPECT_FALSE(names->results[0].isDir);  // absent: not a folder
  EXPECT_EQ(names->results[0].size, 3);
  EXPECT_EQ(names->results[0].mtime, 1.5);
  EXPECT_EQ(names->results[0].kind, "prefix");
  EXPECT_TRUE(names->results[1].isDir);
  // This reply has no total, which must read as unknown rather than as 0, and no cancelled field,
  // which reads as false.
  EXPECT_FALSE(names->total);
  EXPECT_FALSE(names->cancelled);

  const SearchOutcome contents = backend_.searchContent("word", 100, 1);
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->results.size(), 1u);
  // The two marker characters around the word arrive as they were sent; turning them into styling
  // is left to the highlighter.
  EXPECT_EQ(contents->results[0].excerpt, "a \x02word\x03");
  // This row came without a kind, so the field stays empty.
  EXPECT_FALSE(contents->results[0].kind);
  EXPECT_EQ(contents->suggestion, "ward");
  EXPECT_EQ(contents->total, 40);
}

// The storage trouble an engine error names reaches the launcher, which
// tells the user (and the indexer) rather than showing an empty column.
TEST_F(CoreSearchBackendTest, AFailureCarriesTheStorageFaultTheEngineNamed) {
  api_.reply("fw_search_names", R"({"error":"database disk image is malformed","fault":"damaged"})");
  api_.reply("fw_search_content", R"({"error":"database is locked"})");
  // The fault name damaged maps to IndexFault::kDamaged. The locked database names no fault, so
  // its failure carries the message alone.
  EXPECT_EQ(backend_.searchNames("a", 200, 1).error(),
            (SearchFailure{"database disk image is malformed", IndexFault::kDamaged}));
  EXPECT_EQ(backend_.searchContent("a", 100, 1).error(), (SearchFailure{"database is locked", std::nullopt}));
}

TEST_F(CoreSearchBackendTest, CancelledAndFailedReplies) {
  struct Case {
    const char* what;
    // Empty when the engine call returns nothing at all.
    FakeEngineApi::Reply reply;
    std::optional<std::string> failure;  // none: an answer; "": the decoder's own message
    bool cancelled = false;
  };
  // A cancelled reply is a success with cancelled set, not a failure. The 5000-character error
  // must come back uncut, and one row without a path fails the whole reply instead of being
  // skipped.
  const Case cases[] = {
      {"cancelled", R"({"generation":3,"cancelled":true})", std::nullopt, true},
      {"engine error", R"({"error":"database is locked"})", "database is locked"},
      {"no reply", std::nullopt, "null response from core"},
      {"an error too long for the probe", R"({"error":")" + std::string(5000, 'x') + R"("})", std::string(5000, 'x')},
      {"a row without a path", R"({"results":[{"name":"a"}]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass replaces the reply scripted for the same function, so one fixture serves the whole
    // table.
    api_.reply("fw_search_names", c.reply);
    const SearchOutcome got = backend_.searchNames("a", 200, 3);
    if (c.failure) {
      ASSERT_FALSE(got);
      EXPECT_FALSE(got.error().message.empty());
      // An empty expected text asks only for some message, so the decoder's wording is not pinned
      // here.
      if (!c.failure->empty()) {
        EXPECT_EQ(got.error().message, *c.failure);
      }
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->cancelled, c.cancelled);
    }
  }
}

}  // namespace
}  // namespace ferrow::app
