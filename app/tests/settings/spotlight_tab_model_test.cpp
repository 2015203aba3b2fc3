/*
 * Steps the tab's model through reads and switches by hand, so that the moment between a request
 * and its result can be checked. busy() changes at the call itself, and the last outcome is
 * cleared there; new rows and the new outcome arrive once the queued work has run. The rows start
 * from the cached state and are replaced by a read that finds something.
 */
#include "app/settings/spotlight_tab_model.h"

#include <gtest/gtest.h>

#include "app/tests/settings/spotlight_harness.h"

namespace ferrow::app {
namespace {

using States = std::vector<VolumeState>;

// The model over the harness, with workers and main thread both run by hand.
struct Model {
  explicit Model(States installed, const nlohmann::json& cached = nullptr) : h(std::move(installed)) {
    // The cache must be in the store before the model is built, because the model has its first
    // rows from there as soon as it exists.
    if (!cached.is_null()) h.store.put(std::string(defaults_key::kSpotlightLastState), cached);
    model = std::make_unique<SpotlightTabModel>(h.control, workers, main);
  }
  // Enough to bring the results back to the model as well: the tests check them straight after,
  // with no separate run of main.
  void settle() { workers.runUntilIdle(); }

  testing::SpotlightHarness h;
  testing::ManualExecutor workers{h.background.clock()};
  testing::ManualExecutor main{h.background.clock()};
  std::unique_ptr<SpotlightTabModel> model;
};

TEST(SpotlightTabModelTest, StartsFromTheCacheAndReads) {
  Model m({{"a", true}, {"b", false}}, {{"old", false}});
  EXPECT_EQ(m.model->states(), (States{{"old", false}}));
  EXPECT_TRUE(m.model->checking());
  EXPECT_FALSE(m.model->indexingOn());

  m.model->reload();
  m.settle();
  EXPECT_FALSE(m.model->checking());
  EXPECT_EQ(m.model->states(), (States{{"a", true}, {"b", false}}));
  // One entry that is on is enough, though b is off.
  EXPECT_TRUE(m.model->indexingOn());
}

TEST(SpotlightTabModelTest, AFailedReadKeepsTheRowsItHas) {
  // With nothing installed the read comes back empty, which counts as failed and does not wipe the
  // cached row.
  Model kept({}, {{"baloo", true}});
  kept.model->reload();
  kept.settle();
  EXPECT_FALSE(kept.model->checking());
  EXPECT_EQ(kept.model->states(), (States{{"baloo", true}}));

  Model none({});
  none.model->reload();
  none.settle();
  EXPECT_FALSE(none.model->checking());
  EXPECT_TRUE(none.model->states().empty());
}

TEST(SpotlightTabModelTest, ACommandClearsTheLastOutcomeWhenItStartsAndReloadsWhenItEnds) {
  Model m({{"a", true}});
  m.h.failRuns("Unit a is masked.");
  m.model->turnOff();
  EXPECT_TRUE(m.model->busy());
  m.settle();
  EXPECT_FALSE(m.model->busy());
  EXPECT_EQ(m.model->message(), "Unit a is masked.");
  EXPECT_EQ(m.model->good(), std::nullopt);

  m.h.failRuns(std::nullopt);
  m.model->turnOff();
  EXPECT_TRUE(m.model->busy());
  EXPECT_EQ(m.model->busyText(),
            "Working. Turning indexing off on every volume can take a minute or more. You can keep using Ferrow.");
  EXPECT_EQ(m.model->message(), std::nullopt);  // cleared at the start
  m.settle();
  EXPECT_EQ(m.model->good(), "Desktop file indexing is now off.");
  EXPECT_EQ(m.model->message(), std::nullopt);
  EXPECT_EQ(m.model->states(), (States{{"a", false}}));  // read again afterwards
  EXPECT_FALSE(m.model->checking());

  m.model->reload();  // a reload keeps the outcome
  m.settle();
  EXPECT_EQ(m.model->good(), "Desktop file indexing is now off.");

  // Even the turnOff() that failed saved a as on, and the second one left that alone, so there is
  // a state to go back to.
  m.model->turnBackOn();
  EXPECT_EQ(m.model->good(), std::nullopt);
  m.settle();
  EXPECT_EQ(m.model->good(), "Desktop file indexing is back on.");
  EXPECT_EQ(m.model->states(), (States{{"a", true}}));
}

TEST(SpotlightTabModelTest, ResultsForAModelThatIsGoneAreDropped) {
  Model m({{"a", true}});
  m.model->reload();
  m.model->turnOff();
  // Both jobs are still queued here. The switch needs the control, which lives in the harness, and
  // not the model.
  m.model.reset();
  m.settle();  // must not touch the destroyed model
  EXPECT_EQ(m.h.first_backend.state(), (States{{"a", false}}));  // the switch itself still ran
}

}  // namespace
}  // namespace ferrow::app
