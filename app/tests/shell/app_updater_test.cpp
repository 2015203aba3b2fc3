/*
 * Checks when the updater makes its controller and how its flag for automatic checks keeps in step
 * with it. FakeFramework supplies the factory and counts its calls, so a test sees both whether a
 * controller exists and how often one was made. With a controller, its own choice sets the flag at
 * the start and a later change reaches both. Without one, the flag starts true and stands alone.
 */
#include "app/shell/app_updater.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/tests/support/fake_update_controller.h"

namespace ferrow::app {
namespace {

// A factory that counts the controllers it made.
struct FakeFramework {
  int made = 0;
  bool automatic = true;
  // The returned function holds a pointer to this object, which must therefore outlive the
  // updater's use of it.
  AppUpdater::ControllerFactory factory() {
    return [this] {
      ++made;
      return std::make_unique<testing::FakeUpdateController>(automatic);
    };
  }
};

TEST(AppUpdaterTest, StartsTheFrameworkOnlyWithAConfiguredKeyOutsideTestRuns) {
  struct Case {
    const char* key;
    bool underTestRun;
    bool controller;
  };
  const Case cases[] = {
      {"", false, false},
      {"REPLACE_WITH_YOUR_KEY", false, false},
      {"REPLACE", false, false},
      {"replace-me", false, true},  // only the exact prefix is a placeholder
      {" REPLACE", false, true},
      {"pfQ2sW3Y1u0=", false, true},
      {"pfQ2sW3Y1u0=", true, false},
  };
  for (const auto& c : cases) {
    FakeFramework framework;
    AppUpdater updater({QString::fromUtf8(c.key), c.underTestRun, framework.factory()});
    EXPECT_EQ(updater.controller() != nullptr, c.controller) << c.key << " " << c.underTestRun;
    EXPECT_EQ(framework.made, c.controller ? 1 : 0) << c.key;
  }
}

TEST(AppUpdaterTest, AutomaticChecksFollowTheController) {
  FakeFramework framework;
  framework.automatic = false;
  AppUpdater updater({QStringLiteral("key"), false, framework.factory()});
  EXPECT_FALSE(updater.automaticChecks());  // the framework's stored choice wins

  std::vector<bool> seen;
  auto subscription = updater.observeAutomaticChecks([&](bool on) { seen.push_back(on); });
  updater.setAutomaticChecks(true);
  EXPECT_TRUE(updater.controller()->automaticallyChecksForUpdates());
  updater.setAutomaticChecks(false);
  EXPECT_FALSE(updater.controller()->automaticallyChecksForUpdates());
  // The observer is not called with the value at subscription, false here, but with the two
  // changes that follow.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(AppUpdaterTest, WithoutAControllerTheSwitchOnlyMovesItsFlag) {
  // An empty key makes no controller, so the null factory is not called.
  AppUpdater updater({QString(), false, nullptr});
  EXPECT_TRUE(updater.automaticChecks());
  updater.setAutomaticChecks(false);
  EXPECT_FALSE(updater.automaticChecks());
  EXPECT_EQ(updater.controller(), nullptr);
}

TEST(AppUpdaterTest, ThisBuildHasNoUpdateController) { EXPECT_EQ(AppUpdater::shared().controller(), nullptr); }

}  // namespace
}  // namespace ferrow::app
