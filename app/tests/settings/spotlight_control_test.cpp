/*
 * Drives the control on one thread over two fake backends and checks its answers, the command
 * lines it ran and what the store holds. Two stored objects matter. The prior state is saved by
 * disable() before it switches anything and removed by a restore() that succeeds. The last state
 * is written by reads that found something, and cachedState() returns it. An answer of nullopt
 * means success; a string is the failure to show.
 */
#include "app/settings/spotlight_control.h"

#include <gtest/gtest.h>

#include "app/tests/settings/spotlight_harness.h"

namespace ferrow::app {
namespace {

using nlohmann::json;
using testing::SpotlightHarness;

using States = std::vector<VolumeState>;

TEST(SpotlightControlTest, DisableKeepsTheStateFromBeforeTheFirstAttempt) {
  SpotlightHarness h({{"a", true}, {"b", false}}, {{"baloo", true}});
  h.failRuns("Cancelled by the user");
  // The state is saved before the commands run, so it is there after a failure too. Both backends
  // are tried although the first one fails, and their shared message comes back once.
  EXPECT_EQ(h.control.disable(), "Cancelled by the user");
  const json before = {{"a", true}, {"b", false}, {"baloo", true}};
  EXPECT_EQ(h.prior(), before);

  h.failRuns(std::nullopt);
  h.first_backend.setState({{"a", false}, {"b", true}});  // changed by hand in between
  EXPECT_EQ(h.control.disable(), std::nullopt);
  EXPECT_EQ(h.prior(), before);
  // An off command names every entry of its backend, on or not: "a b" is sent while b is off the
  // first time and while a is off the second.
  EXPECT_EQ(h.runs(), (std::vector<QString>{"/fake/first off a b", "/fake/second off baloo",
                                            "/fake/first off a b", "/fake/second off baloo"}));
  EXPECT_EQ(h.first_backend.state(), (States{{"a", false}, {"b", false}}));
  EXPECT_EQ(h.second_backend.state(), (States{{"baloo", false}}));
}

TEST(SpotlightControlTest, DisableNeverReplacesAKeptObjectWhateverItHolds) {
  SpotlightHarness h({{"a", true}});
  // A string where a Boolean belongs makes the object useless to restore(), yet its presence alone
  // stops disable() from saving over it.
  h.store.put(std::string(defaults_key::kSpotlightPriorState), {{"a", "yes"}});
  EXPECT_EQ(h.control.disable(), std::nullopt);
  EXPECT_EQ(h.prior(), json({{"a", "yes"}}));
  EXPECT_EQ(h.first_backend.reads(), 1);  // only the one that finds what to switch off
}

TEST(SpotlightControlTest, DisableSwitchesNothingWhenTheStateFromBeforeCannotBeSaved) {
  SpotlightHarness h({{"a", true}});
  h.store.failWrites(true);
  const auto answer = h.control.disable();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->isEmpty());
  // Had a switch gone ahead, restore() would have no record of what was on.
  EXPECT_TRUE(h.runs().empty());
  EXPECT_EQ(h.first_backend.state(), (States{{"a", true}}));
}

TEST(SpotlightControlTest, RestoreSwitchesOnExactlyWhatWasOn) {
  struct Case {
    const char* name;
    json prior;  // null: none kept
    std::vector<QString> runs;
    States first_after;
  };
  // In the first case c is missing from the kept state, so it stays off like b and the command
  // names a alone. A kept state with nothing on gives no command, unlike no kept state, where
  // everything that is off is switched on. Kept names that no backend reports do not reach a
  // command line.
  const Case cases[] = {
      {"a on, b off before", {{"a", true}, {"b", false}}, {"/fake/first on a"}, {{"a", true}, {"b", false}, {"c", false}}},
      {"all off before", {{"a", false}, {"b", false}}, {}, {{"a", false}, {"b", false}, {"c", false}}},
      {"empty read before", json::object(), {}, {{"a", false}, {"b", false}, {"c", false}}},
      {"no state kept: what is off", nullptr, {"/fake/first on a b c"}, {{"a", true}, {"b", true}, {"c", true}}},
      {"not Booleans: as if none", {{"a", "on"}}, {"/fake/first on a b c"}, {{"a", true}, {"b", true}, {"c", true}}},
      {"tampered names", {{"-a", true}, {"x; rm -rf ~", true}, {"c", true}}, {"/fake/first on c"},
       {{"a", false}, {"b", false}, {"c", true}}},
  };
  for (const auto& c : cases) {
    SpotlightHarness h({{"a", false}, {"b", false}, {"c", false}});
    if (!c.prior.is_null()) h.store.put(std::string(defaults_key::kSpotlightPriorState), c.prior);
    EXPECT_EQ(h.control.restore(), std::nullopt) << c.name;
    EXPECT_EQ(h.runs(), c.runs) << c.name;
    EXPECT_EQ(h.first_backend.state(), c.first_after) << c.name;
    // A success uses the kept state up, even when there was nothing to run.
    EXPECT_TRUE(h.prior().is_null()) << c.name;
  }
}

TEST(SpotlightControlTest, AFailedRestoreKeepsTheStateToTryAgain) {
  SpotlightHarness h({{"a", false}, {"b", false}}, {{"baloo", false}});
  const json prior = {{"a", true}, {"baloo", true}};
  h.store.put(std::string(defaults_key::kSpotlightPriorState), prior);
  h.failRuns("Unit a is masked.");
  EXPECT_EQ(h.control.restore(), "Unit a is masked.");
  EXPECT_EQ(h.prior(), prior);

  h.failRuns(std::nullopt);
  EXPECT_EQ(h.control.restore(), std::nullopt);
  EXPECT_TRUE(h.prior().is_null());
  // b stays off because the kept state does not name it.
  EXPECT_EQ(h.first_backend.state(), (States{{"a", true}, {"b", false}}));
  EXPECT_EQ(h.second_backend.state(), (States{{"baloo", true}}));
}

TEST(SpotlightControlTest, TheLastStateIsKeptFromReadsThatFoundSomething) {
  SpotlightHarness h({{"tracker-miner-fs-3.service", true}}, {{"baloo", false}});
  EXPECT_TRUE(h.control.cachedState().empty());

  h.control.prefetch();
  EXPECT_TRUE(h.control.cachedState().empty());  // nothing runs until the executor does
  h.background.runUntilIdle();
  // Sorted by name, not in the order of the backends: baloo belongs to the second one.
  EXPECT_EQ(h.control.cachedState(), (States{{"baloo", false}, {"tracker-miner-fs-3.service", true}}));

  SpotlightHarness empty({});
  empty.store.put(std::string(defaults_key::kSpotlightLastState), {{"baloo", true}});
  EXPECT_TRUE(empty.control.readState().empty());
  EXPECT_EQ(empty.last(), json({{"baloo", true}}));  // an empty read leaves it

  struct Case {
    json stored;
    States cached;
  };
  const Case cases[] = {
      {{{"b", true}, {"a", false}}, {{"a", false}, {"b", true}}},
      {{{"\xc3\xa9", true}, {"\xf0\x9f\x98\x80", false}, {"z", true}},  // é, an emoji, z: scalar order
       {{"z", true}, {"\xc3\xa9", true}, {"\xf0\x9f\x98\x80", false}}},
      {{{"a", 1}}, {}},
      {json::array({"a"}), {}},
      {"a", {}},
  };
  for (const auto& c : cases) {
    SpotlightHarness s({});
    s.store.put(std::string(defaults_key::kSpotlightLastState), c.stored);
    EXPECT_EQ(s.control.cachedState(), c.cached) << c.stored.dump();
  }
}

}  // namespace
}  // namespace ferrow::app
