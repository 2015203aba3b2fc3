/*
 * Pins down how the Tracker and Baloo backends tell whether an indexer is switched on, and which
 * commands would switch it. The two parsers are tried on single lines first; then whole backends
 * run against FakeTools, planted programs whose log shows what was really called. Where the point
 * is that no process starts, FakeProcessRunner takes the real runner's place and its request list
 * must stay empty. The commands from offCommands and onCommands are compared as data and not run
 * here.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "app/platform/baloo_backend.h"
#include "app/platform/process_runner.h"
#include "app/platform/tracker_backend.h"
#include "app/tests/settings/fake_tools.h"
#include "app/tests/support/fake_process_runner.h"

namespace ferrow::app {
namespace {

using testing::FakeProcessRunner;
using testing::FakeTools;

// Three outcomes: a mask gives false, the other known states give true, and text that is no known
// state gives nullopt. The match is exact in case, so "masked" is false but "Masked" is no answer.
TEST(TrackerBackendTest, OnlyAMaskStopsAUnit) {
  struct Case {
    const char* line;
    std::optional<bool> enabled;
  };
  const Case cases[] = {
      {"masked", false},      {"masked-runtime", false}, {"enabled", true},   {"enabled-runtime", true},
      {"disabled", true},  // still started over D-Bus when something asks for it
      {"static", true},       {"indirect", true},        {"linked", true},    {"linked-runtime", true},
      {"alias", true},        {"generated", true},       {"transient", true}, {"bad", true},
      {"", std::nullopt},  // a missing unit prints only on standard error
      {"not-found", std::nullopt}, {"Masked", std::nullopt}, {"maybe", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TrackerBackend::parseIsEnabled(c.line), c.enabled) << c.line;
}

// The word "disabled" decides, in capitals or not; an indexer that is NOT running still counts as
// enabled, since it is stopped rather than switched off.
TEST(BalooBackendTest, ReadsTheFirstStatusLine) {
  struct Case {
    const char* line;
    std::optional<bool> enabled;
  };
  const Case cases[] = {
      {"Baloo is currently disabled. To enable, please run balooctl enable", false},
      {"BALOO IS CURRENTLY DISABLED.", false},
      {"Baloo File Indexer is running", true},
      {"Baloo File Indexer is NOT running", true},
      {"Indexer state: Idle", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BalooBackend::parseStatus(c.line), c.enabled) << c.line;
}

TEST(TrackerBackendTest, AsksUnitByUnitAndSwitchesOnlyTheUnitsFound) {
  FakeTools tools;
  tools.installUnit("a.service", "disabled");
  tools.installUnit("c.service", "enabled");
  tools.maskUnit("c.service");
  SystemProcessRunner runner;
  TrackerBackend tracker(runner, tools.systemctl(), {"a.service", "b.service", "c.service"});

  // b is asked about, as the log shows, but it has no entry in the result, instead of being listed
  // as off.
  EXPECT_EQ(tracker.read(), (std::vector<VolumeState>{{"a.service", true}, {"c.service", false}}));
  EXPECT_EQ(tools.log(), (QStringList{"systemctl --user is-enabled a.service", "systemctl --user is-enabled b.service",
                                      "systemctl --user is-enabled c.service"}));

  EXPECT_EQ(tracker.offCommands(),
            (std::vector<SwitchCommand>{{tools.systemctl(), {"--user", "mask", "--now", "a.service", "c.service"}}}));
  // b is not installed and d is not Tracker's: neither reaches a command.
  EXPECT_EQ(tracker.onCommands({"a.service", "b.service", "c.service", "d.service"}),
            (std::vector<SwitchCommand>{{tools.systemctl(), {"--user", "unmask", "a.service", "c.service"}},
                                        {tools.systemctl(), {"--user", "start", "a.service", "c.service"}}}));
  // No name is left after filtering, so there is no command at all, rather than a systemctl call
  // without units; "-a" would otherwise be taken as an option.
  EXPECT_TRUE(tracker.onCommands({"b.service", "-a"}).empty());
}

TEST(BalooBackendTest, ReadsInTheCLocaleWhateverTheUsersLanguage) {
  FakeTools tools;
  tools.installBaloo(false);
  ::setenv("LANGUAGE", "de", 1);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  SystemProcessRunner runner;
  BalooBackend baloo(runner, tools.balooctl());
  // The child inherits the environment at the moment it starts, so read() has to run before the
  // variables are unset.
  const auto states = baloo.read();
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");

  EXPECT_EQ(states, (std::vector<VolumeState>{{"baloo", false}}));
  EXPECT_EQ(tools.log(), QStringList{"balooctl status LC_ALL=C LANGUAGE=unset"});
  EXPECT_EQ(baloo.offCommands(), (std::vector<SwitchCommand>{{tools.balooctl(), {"disable"}}}));
  EXPECT_EQ(baloo.onCommands({"baloo"}), (std::vector<SwitchCommand>{{tools.balooctl(), {"enable"}}}));
  EXPECT_TRUE(baloo.onCommands({"tracker-miner-fs-3.service"}).empty());
}

TEST(IndexerBackendTest, NothingInstalledStartsNoProcess) {
  FakeTools tools;  // no balooctl, and no systemctl at this path either
  FakeProcessRunner runner;
  TrackerBackend tracker(runner, tools.path("no-systemctl"));
  BalooBackend baloo(runner, tools.balooctl());
  EXPECT_TRUE(tracker.read().empty());
  EXPECT_TRUE(baloo.read().empty());
  EXPECT_TRUE(tracker.offCommands().empty());
  // The id is the right one, but without balooctl there is no command to give.
  EXPECT_TRUE(baloo.onCommands({"baloo"}).empty());
  EXPECT_TRUE(runner.requests().empty());
}

// Whether an indexer is there at all is read from its files, whatever its
// tool would answer: the settings tell "not installed" from "unreadable".
TEST(IndexerBackendTest, InstalledMeansItsFilesAreThere) {
  FakeTools tools;
  QTemporaryDir folders;
  const QString user = folders.filePath("user"), system = folders.filePath("system");
  QDir().mkpath(user);
  QDir().mkpath(system);
  FakeProcessRunner runner;
  TrackerBackend tracker(runner, tools.systemctl(), {"miner.service", "extract.service"}, {user, system});
  BalooBackend baloo(runner, tools.balooctl());
  // Both backends are built before any file is planted, so the later answers show that installed()
  // looks at the disk when it is called.
  EXPECT_FALSE(tracker.installed());
  EXPECT_FALSE(baloo.installed());

  QFile::link("/dev/null", user + "/extract.service");  // the user's mask
  EXPECT_TRUE(tracker.installed());
  QFile::remove(user + "/extract.service");
  QFile unit(system + "/miner.service");
  ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
  EXPECT_TRUE(tracker.installed());
  tools.installBaloo(false);
  EXPECT_TRUE(baloo.installed());
  EXPECT_TRUE(runner.requests().empty());
}

}  // namespace
}  // namespace ferrow::app
