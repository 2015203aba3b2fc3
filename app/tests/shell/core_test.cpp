// Core over a scripted engine: opening and closing, reply ownership, the
// error probe, meta reads and event batches.
#include "app/shell/core.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/tests/support/fake_engine_api.h"

namespace ferrow::app {
namespace {

using testing::FakeEngineApi;
using Call = FakeEngineApi::Call;

// Flattens a result into one text that a table row can hold. The message is kept for a CoreError
// only; a DecodeError gives just its kind, so the rows don't depend on the decoder's wording, and
// a value gives "ok" whatever it holds.
template <class T>
std::string outcome(const CoreResult<T>& result) {
  if (result) return "ok";
  if (const auto* core = std::get_if<CoreError>(&result.error())) return "CoreError: " + core->message;
  return "DecodeError";
}

class CoreTest : public ::testing::Test {
 protected:
  // The check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns
  // a value. A test's own pointer is destroyed before the fixture, so api_ is still there when the
  // last holder closes the engine.
  std::shared_ptr<Core> open() {
    auto core = Core::open("/data/Ferrow/index.sqlite", api_);
    EXPECT_NE(core, nullptr);
    return core;
  }
  FakeEngineApi api_;
};

TEST_F(CoreTest, OpensOnThePathAndClosesAfterTheLastHolder) {
  auto core = open();
  EXPECT_EQ(core->engine(), api_.handle());
  auto worker = core;
  core.reset();
  // worker still shares the Core here, so the first reset must not reach the engine.
  EXPECT_TRUE(api_.calls("fw_engine_close").empty());
  worker.reset();
  // The whole call list is compared, which also shows that nothing else was called in between and
  // that the close got the handle the open gave.
  EXPECT_EQ(api_.calls(), (std::vector<Call>{{"fw_engine_open", nullptr, {"/data/Ferrow/index.sqlite"}},
                                             {"fw_engine_close", api_.handle(), {}}}));
}

TEST_F(CoreTest, NoCoreWhenTheEngineGivesNoHandle) {
  // A scripted nullopt stands for a null pointer returned by the export.
  api_.reply("fw_engine_open", std::nullopt);
  EXPECT_EQ(Core::open("/data/Ferrow/index.sqlite", api_), nullptr);
  EXPECT_TRUE(api_.calls("fw_engine_close").empty());
}

// Each typed operation: what the export receives, and what the operation
// makes of a null reply.
struct Operation {
  // Name of the export, used both to script its reply and to check the recorded call.
  std::string function;
  std::function<std::string(const Core&)> run;  // outcome, or metaGet's value
  // The arguments after the engine handle as the fake records them, with numbers written in
  // decimal.
  FakeEngineApi::Args args;
  std::string on_null;
};

// One row per typed operation, each with arguments that differ from one another, so swapped ones
// would show. The last number for fw_search_content is 2^64 - 1, the largest unsigned 64-bit
// value, which would come out changed if it passed through a signed or narrower type.
std::vector<Operation> operations() {
  return {
      {"fw_configure", [](const Core& c) { return outcome(c.configure(R"({"roots":[]})")); },
       {R"({"roots":[]})"}, "CoreError: null response from core"},
      {"fw_apps_refresh", [](const Core& c) { return outcome(c.appsRefresh("[]")); }, {"[]"},
       "CoreError: null response from core"},
      {"fw_search_apps", [](const Core& c) { return outcome(c.searchApps("saf", 50)); }, {"saf", "50"},
       "CoreError: null response from core"},
      {"fw_search_names", [](const Core& c) { return outcome(c.searchNames("report", 200, 7)); },
       {"report", "200", "7"}, "CoreError: null response from core"},
      {"fw_search_content",
       [](const Core& c) { return outcome(c.searchContent("budget", 100, 18446744073709551615ULL)); },
       {"budget", "100", "18446744073709551615"}, "CoreError: null response from core"},
      {"fw_apply_events", [](const Core& c) { return outcome(c.applyEvents({{"/h/a", true}})); },
       {R"([{"path":"/h/a","recursive":true}])"}, "CoreError: null response from core"},
      {"fw_meta_get", [](const Core& c) { return c.metaGet("fsevents_last_id").value_or("none"); },
       {"fsevents_last_id"}, "none"},
  };
}

// Every operation runs twice, first with a reply and then with a null one. The outcome of the
// first run is ignored, since only the call and the free that follows it matter there.
TEST_F(CoreTest, EachOperationFreesItsReplyOnceRightAfterTheCallAndNeverANullOne) {
  auto core = open();
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.function);
    api_.reply(op.function, R"({"value":"1"})");
    // Counted after the open and the earlier rows, so the indexes below point at this row's calls
    // only.
    size_t before = api_.calls().size();
    op.run(*core);
    auto calls = api_.calls();
    // Has to stop the test on a mismatch, because the next lines index into the list.
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before], (Call{op.function, core->engine(), op.args}));
    // The free takes no engine, hence the nullptr, and its argument is the text of the reply being
    // freed.
    EXPECT_EQ(calls[before + 1], (Call{"fw_string_free", nullptr, {R"({"value":"1"})"}}));

    api_.reply(op.function, std::nullopt);
    // The null reply must turn into a value or an error without being read.
    EXPECT_EQ(op.run(*core), op.on_null);
    EXPECT_EQ(api_.calls().size(), before + 3);  // the call, and no free
  }
  EXPECT_EQ(api_.repliesOutstanding(), 0u);
}

TEST_F(CoreTest, TakeReplyReplacesIllFormedBytes) {
  auto core = open();
  // E9 opens a three-byte sequence in UTF-8, but a quote follows it, so the byte is ill-formed. It
  // is replaced by U+FFFD, which is EF BF BD, and the text around it stays as it was.
  api_.reply("fw_stats", "{\"roots\":[\"/h/caf\xE9\"]}");
  EXPECT_EQ(core->takeReply(api_.fw_stats(core->engine())), "{\"roots\":[\"/h/caf\xEF\xBF\xBD\"]}");
  EXPECT_EQ(api_.repliesFreed(), 1u);
}

// {"error":"xx…x"} of exactly `bytes` bytes.
std::string errorReplyOfSize(size_t bytes) {
  const std::string head = R"({"error":")", tail = R"("})";
  // The frame takes 12 bytes, 10 for the head and 2 for the tail, so 4,095 bytes leave 4,083 of
  // filler. A size under 12 would wrap around in the unsigned subtraction.
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

TEST(CoreDecodeTest, ProbesShortRepliesForAnEngineError) {
  struct Case {
    std::string name, reply, outcome;
    // Compared only in rows that decode; in the failing rows it stays empty and is not looked at.
    std::optional<std::string> error_field;  // of the decoded response
  };
  const std::string long_error = errorReplyOfSize(4096);
  // The first two rows stand on either side of the probe's limit. At 4,095 bytes the error text
  // becomes a CoreError; one byte more and the reply is decoded as an ordinary response whose
  // error field carries the text. In the later rows the word "error" alone is not enough: it must
  // be a key of the outer object with a text as its value, and a null there counts as no error.
  const Case cases[] = {
      {"error of 4,095 bytes", errorReplyOfSize(4095), "CoreError: " + std::string(4095 - 12, 'x'), {}},
      {"error of 4,096 bytes is not probed", long_error, "ok", std::string(4096 - 12, 'x')},
      {"a file named error", R"({"results":[{"name":"error","path":"/h/\"error\""}],"total":1})", "ok", {}},
      {"error is null", R"({"error":null,"total":0})", "ok", {}},
      {"error is no text", R"({"error":5})", "DecodeError", {}},
      {"an array holding the word", R"(["error"])", "DecodeError", {}},
      {"not JSON", R"("error" and more)", "DecodeError", {}},
      {"the engine's message", R"({"error":"internal panic"})", "CoreError: internal panic", {}},
      {"the null reply", std::string(Core::kNullResponse), "CoreError: null response from core", {}},
      {"bytes that are not UTF-8", "{\"query\":\"\xFF\"}", "CoreError: invalid UTF-8 from core", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = Core::decode<SearchResponse<NameResult>>(c.reply);
    EXPECT_EQ(outcome(response), c.outcome);
    if (response) {
      EXPECT_EQ(response->error, c.error_field);
    }
  }
}

TEST(CoreDecodeTest, UnprobedErrorsAndThePausedAnswerAreNoErrors) {
  // The first reply is too long for the probe, the second has no error key. Both decode into a
  // ScanResult although none of its counts is in the text.
  for (const std::string& reply : {errorReplyOfSize(4096), std::string(R"({"paused":true})")}) {
    auto scan = Core::decode<ScanResult>(reply);
    ASSERT_TRUE(scan.has_value());
    EXPECT_FALSE(scan->files || scan->dirs || scan->removed || scan->ms);
  }
  auto batch = Core::decode<ContentBatchResult>(R"({"paused":true})");
  ASSERT_TRUE(batch.has_value());
  EXPECT_FALSE(batch->indexed || batch->skipped || batch->remaining || batch->ms);
  EXPECT_EQ(Core::decode<JSONValue>(R"({"paused":true})"),
            JSONValue(JSONValue::Object{{"paused", JSONValue(true)}}));
  // The same text is a DecodeError for a SearchResponse; a plain JSONValue takes any well-formed
  // JSON, so here it is a value.
  EXPECT_EQ(Core::decode<JSONValue>(R"(["error"])"), JSONValue(JSONValue::Array{JSONValue("error")}));
}

// The index's own trouble is told apart from every other failure, so the
// caller can wait for space or offer a rebuild.
TEST(CoreDecodeTest, AnErrorCarriesTheStorageFaultTheEngineNamed) {
  // Each row must fail to decode, and the fault is then read from the failure. A fault name that
  // isn't known gives nullopt just as a missing one does, so the error itself is still reported.
  const struct {
    std::string reply;
    std::optional<IndexFault> fault;
  } cases[] = {
      {R"({"error":"/h/a.txt: database or disk is full","fault":"disk_full"})", IndexFault::kDiskFull},
      {R"({"error":"disk I/O error","fault":"io_error"})", IndexFault::kIoError},
      {R"({"error":"file is not a database","fault":"damaged"})", IndexFault::kDamaged},
      {R"({"error":"something new","fault":"a fault of a later build"})", std::nullopt},
      {R"({"error":"internal panic"})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto stats = Core::decode<CoreStats>(c.reply);
    // Stops here on a value, since error() may only be read from a failed result.
    ASSERT_FALSE(stats.has_value()) << c.reply;
    EXPECT_EQ(indexFault(stats.error()), c.fault) << c.reply;
  }
  // A DecodeError has no engine message behind it, so it never names a storage fault.
  EXPECT_EQ(indexFault(CoreFailure(DecodeError{"not JSON"})), std::nullopt);
}

TEST_F(CoreTest, MetaGetGivesOnlyAStoredNonEmptyText) {
  auto core = open();
  // An engine error, a value of the wrong type and text that isn't JSON all end as nullopt, so a
  // caller can't tell them from a key that was never stored. The map sorts the rows by reply,
  // which is harmless because each one scripts its own.
  const std::map<std::string, std::optional<std::string>> cases = {
      {R"({"value":"4711"})", "4711"},
      {R"({"value":null})", std::nullopt},
      {R"({"value":""})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"error":"disk I/O error"})", std::nullopt},
      {R"({"value":4711})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [reply, value] : cases) {
    api_.reply("fw_meta_get", reply);
    EXPECT_EQ(core->metaGet("last_scan_complete"), value) << reply;
  }
}

TEST_F(CoreTest, EventBatchesKeepTheirOrderAndEveryPath) {
  auto core = open();
  // An empty batch is still sent, as an empty JSON array, and is not skipped.
  ASSERT_TRUE(core->applyEvents({}).has_value());
  ASSERT_TRUE(core->applyEvents({
                                    {"/h/say \"hi\".txt", false},
                                    {"/h/back\\slash", true},
                                    {"/h/caf\xE9.txt", false},  // Latin-1, not UTF-8
                                    {"/h/a", true},
                                })
                  .has_value());
  auto sent = api_.calls("fw_apply_events");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, FakeEngineApi::Args{"[]"});
  // The quote and the backslash are escaped, and the lone E9 byte becomes U+FFFD, so a path that
  // isn't UTF-8 alters its own entry without costing the batch any event.
  EXPECT_EQ(sent[1].args, FakeEngineApi::Args{
                              R"([{"path":"/h/say \"hi\".txt","recursive":false},)"
                              R"({"path":"/h/back\\slash","recursive":true},)"
                              "{\"path\":\"/h/caf\xEF\xBF\xBD.txt\",\"recursive\":false},"
                              R"({"path":"/h/a","recursive":true}])"});
}

TEST_F(CoreTest, AnEventBatchTheEngineRefusesIsACoreError) {
  auto core = open();
  api_.reply("fw_apply_events", R"({"error":"events must be a JSON array of {path, recursive}"})");
  auto sent = core->applyEvents({{"/h/a", false}});
  ASSERT_FALSE(sent.has_value());
  // Compares the whole failure, so both its kind and the engine's exact message count.
  EXPECT_EQ(sent.error(), CoreFailure(CoreError{"events must be a JSON array of {path, recursive}"}));
}

TEST_F(CoreTest, ConfigureAnswersTheEnginesTextNotTheOneSent) {
  auto core = open();
  // Has a key the sent text lacks, so an echo of the argument would not match.
  const std::string effective = R"({"cpu_target_percent":25,"roots":["/h"]})";
  api_.reply("fw_configure", effective);
  EXPECT_EQ(core->configure(R"({"roots":["/h"]})"), effective);

  api_.reply("fw_configure", R"({"error":"bad config: roots"})");
  auto refused = core->configure(R"({"roots":3})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(description(refused.error()), "bad config: roots");
}

TEST(CoreDefaultPathTest, IndexLivesInTheDataHomesFerrowFolder) {
  struct Case {
    // nullptr means the variable is not set.
    const char* data_home;
    std::string db, folder;
  };
  // An unset or relative data home falls back to .local/share under HOME. A trailing slash is not
  // doubled, and a data home of "/" gives "/Ferrow", not "//Ferrow".
  const Case cases[] = {
      {"/d", "/d/Ferrow/index.sqlite", "/d/Ferrow"},
      {nullptr, "/h/.local/share/Ferrow/index.sqlite", "/h/.local/share/Ferrow"},
      {"relative", "/h/.local/share/Ferrow/index.sqlite", "/h/.local/share/Ferrow"},
      // The folder events name: the index's own writes are told by it.
      {"/h/.local/share/", "/h/.local/share/Ferrow/index.sqlite", "/h/.local/share/Ferrow"},
      {"/", "/Ferrow/index.sqlite", "/Ferrow"},
  };
  for (const auto& c : cases) {
    // Answers for the two variables the rows are about and reports any other as unset, so the real
    // environment of the test run has no influence.
    Environment env([&](const char* var) -> const char* {
      return std::string_view(var) == "HOME" ? "/h" : std::string_view(var) == "XDG_DATA_HOME" ? c.data_home : nullptr;
    });
    EXPECT_EQ(Core::defaultDBPath(env), c.db);
    EXPECT_EQ(Core::defaultSupportFolder(env), c.folder);
  }
}

}  // namespace
}  // namespace ferrow::app
