// The scripted engine other tests rely on: what it answers, what it records,
// and the ownership faults it reports.
#include "app/tests/support/fake_engine_api.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace ferrow::app::testing {
namespace {

using Call = FakeEngineApi::Call;

// Scripted exports answer from their handler, others with "{}". The handler sees the arguments as
// strings, so generation 9 arrives as args[2] == "9" and returns in the reply. A nullopt reply
// reaches the caller as a null pointer.
TEST(FakeEngineApiTest, AnswersItsScriptAndRecordsEveryCallInOrder) {
  FakeEngineApi api;
  api.on("fw_search_names", [](const Call& call) -> FakeEngineApi::Reply {
    if (call.args[0] == "none") return std::nullopt;
    return R"({"generation":)" + *call.args[2] + "}";
  });
  FwEngine* engine = api.fw_engine_open("/x/index.sqlite");
  ASSERT_EQ(engine, api.handle());

  char* reply = api.fw_search_names(engine, "q", 200, 9);
  EXPECT_STREQ(reply, R"({"generation":9})");
  api.fw_string_free(reply);
  EXPECT_EQ(api.fw_search_names(engine, "none", 1, 1), nullptr);
  char* unscripted = api.fw_stats(engine);
  EXPECT_STREQ(unscripted, "{}");
  api.fw_string_free(unscripted);
  // A null string is recorded as nullopt, which keeps it apart from an empty one.
  api.fw_set_volume_online(engine, nullptr, false);

  // Frees are recorded in sequence with the other calls, by the text of the reply and without an
  // engine.
  EXPECT_EQ(api.calls(), (std::vector<Call>{
                             {"fw_engine_open", nullptr, {"/x/index.sqlite"}},
                             {"fw_search_names", engine, {"q", "200", "9"}},
                             {"fw_string_free", nullptr, {R"({"generation":9})"}},
                             {"fw_search_names", engine, {"none", "1", "1"}},
                             {"fw_stats", engine, {}},
                             {"fw_string_free", nullptr, {"{}"}},
                             {"fw_set_volume_online", engine, {std::nullopt, "false"}},
                         }));
  EXPECT_EQ(api.calls("fw_search_names").size(), 2u);
  // Two, for "q" and fw_stats: the null reply is not counted, as there is nothing to free.
  EXPECT_EQ(api.repliesGiven(), 2u);
  EXPECT_EQ(api.repliesFreed(), 2u);

  api.reply("fw_engine_open", std::nullopt);
  EXPECT_EQ(api.fw_engine_open("/x/index.sqlite"), nullptr);
}

TEST(FakeEngineApiTest, ReportsEveryOwnershipFault) {
  FakeEngineApi api;
  char* reply = api.fw_wipe(api.handle());
  api.fw_string_free(reply);
  // The pointer is passed again on purpose; the fake must still recognise it as one it gave out,
  // to tell this from a foreign pointer.
  EXPECT_NONFATAL_FAILURE(api.fw_string_free(reply), "freed twice");
  char foreign[] = "{}";
  EXPECT_NONFATAL_FAILURE(api.fw_string_free(foreign), "never handed out");
  // The name is misspelt on purpose, so that a typing error in a script fails instead of never
  // being called.
  EXPECT_NONFATAL_FAILURE(api.on("fw_serach_names", {}), "no such export");
  // The leak is reported when the inner fake is destroyed, so its whole life has to lie inside the
  // statement being checked.
  EXPECT_NONFATAL_FAILURE(
      {
        FakeEngineApi leaking;
        leaking.fw_stats(leaking.handle());
      },
      "never freed");
}

}  // namespace
}  // namespace ferrow::app::testing
