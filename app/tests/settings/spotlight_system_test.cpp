// SpotlightControl over the real backends: against stand-in tools, and
// Tracker's against the real systemctl in a temporary home with no user
// manager to reach.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>

#include "app/platform/baloo_backend.h"
#include "app/platform/process_runner.h"
#include "app/platform/tracker_backend.h"
#include "app/settings/spotlight_control.h"
#include "app/settings/switch_runner.h"
#include "app/tests/settings/fake_tools.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using States = std::vector<VolumeState>;

// The state kept here is miner on, extract off, baloo on: a masked unit reads as off even if it is
// enabled. That is how the user's own mask survives, since restore() touches only what was on.
TEST(SpotlightSystemTest, DisableThenRestoreLeavesExactlyWhatWasOn) {
  testing::FakeTools tools;
  tools.installUnit("miner.service", "static");
  tools.installUnit("extract.service", "enabled");
  tools.maskUnit("extract.service");  // the user's own mask
  tools.installBaloo(true);
  SystemProcessRunner runner;
  TrackerBackend tracker(runner, tools.systemctl(), {"miner.service", "extract.service"});
  BalooBackend baloo(runner, tools.balooctl());
  SwitchRunner switches(runner);
  testing::FakeDefaultsStore store;
  testing::ManualExecutor background;
  SpotlightControl control({&tracker, &baloo}, switches, store, background);

  EXPECT_EQ(control.disable(), std::nullopt);
  // Reads follow the order of the backends and, within Tracker's, of the units given to it;
  // cachedState() sorts by name instead.
  EXPECT_EQ(control.readState(), (States{{"miner.service", false}, {"extract.service", false}, {"baloo", false}}));
  EXPECT_FALSE(tools.balooOn());

  EXPECT_EQ(control.restore(), std::nullopt);
  EXPECT_EQ(control.readState(), (States{{"miner.service", true}, {"extract.service", false}, {"baloo", true}}));
  EXPECT_TRUE(tools.masked("extract.service"));
  EXPECT_TRUE(tools.started("miner.service"));
  EXPECT_FALSE(tools.started("extract.service"));
  // Both units are masked in one command, the already masked one included, but only miner is
  // unmasked.
  EXPECT_TRUE(tools.log().contains("systemctl --user mask --now miner.service extract.service"));
  EXPECT_TRUE(tools.log().contains("systemctl --user unmask miner.service"));
  EXPECT_TRUE(tools.log().contains("balooctl enable LC_ALL=unset LANGUAGE=unset"));
}

// Sets variables for the life of the object, and puts back what was there.
class EnvironmentOverride {
 public:
  // The environment belongs to the whole process and child processes inherit it, so build this
  // while no other thread reads or changes it. A value of nullopt removes the variable.
  EnvironmentOverride(std::map<std::string, std::optional<std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // Copied into a string before set() runs, because the pointer from getenv() may not survive
      // a change to the same variable.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  // A variable that did not exist was saved as nullopt and is removed again, not left empty.
  ~EnvironmentOverride() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(SpotlightSystemTest, TrackerUnitsAreMaskedAndUnmaskedByTheRealServiceManager) {
  // Declared before the override, so the variables are put back before the folder is deleted.
  QTemporaryDir home;
  // No runtime folder and no bus: nothing can reach a running user manager,
  // the developer's own least of all.
  EnvironmentOverride environment({{"HOME", home.path().toStdString()},
                                   {"XDG_CONFIG_HOME", home.filePath("config").toStdString()},
                                   {"XDG_DATA_HOME", home.filePath("data").toStdString()},
                                   {"XDG_RUNTIME_DIR", std::nullopt},
                                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
  // systemd looks for user units in systemd/user under XDG_DATA_HOME and keeps masks in the same
  // place under XDG_CONFIG_HOME.
  ASSERT_TRUE(QDir().mkpath(home.filePath("data/systemd/user")));
  QFile unit(home.filePath("data/systemd/user/ferrow-test-miner.service"));
  ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
  unit.write("[Unit]\nDescription=Ferrow test\n[Service]\nExecStart=/bin/true\n");
  unit.close();

  SystemProcessRunner runner;
  TrackerBackend tracker(runner, kSystemctlPath, {"ferrow-test-miner.service", "ferrow-test-missing.service"});
  SwitchRunner switches(runner);
  testing::FakeDefaultsStore store;
  testing::ManualExecutor background;
  SpotlightControl control({&tracker}, switches, store, background);
  const QString mask = home.filePath("config/systemd/user/ferrow-test-miner.service");

  // The second unit has no file, so the read leaves it out rather than reporting it as off.
  EXPECT_EQ(control.readState(), (States{{"ferrow-test-miner.service", true}}));

  // The mask is made; stopping the running unit needs the manager.
  const auto off = control.disable();
  ASSERT_TRUE(off.has_value());
  EXPECT_TRUE(off->contains("Failed to connect to bus")) << off->toStdString();
  // A mask is a link to /dev/null. It stands although disable() reported a failure, and the next
  // read goes by it, giving off.
  EXPECT_EQ(QFile::symLinkTarget(mask), "/dev/null");
  EXPECT_EQ(control.readState(), (States{{"ferrow-test-miner.service", false}}));
  // exists() follows links and /dev/null exists, so a mask made for the missing unit would be
  // found here.
  EXPECT_FALSE(QFile::exists(home.filePath("config/systemd/user/ferrow-test-missing.service")));

  // Unmasked; starting it needs the manager, so the kept state stays.
  const auto on = control.restore();
  ASSERT_TRUE(on.has_value());
  EXPECT_TRUE(on->contains("Failed to connect to bus")) << on->toStdString();
  EXPECT_FALSE(QFileInfo(mask).isSymLink());
  EXPECT_EQ(control.readState(), (States{{"ferrow-test-miner.service", true}}));
  // If a failed restore() dropped the kept state, a second try could not tell what had been on.
  EXPECT_TRUE(store.boolMap("spotlightPriorState").has_value());
}

}  // namespace
}  // namespace ferrow::app
