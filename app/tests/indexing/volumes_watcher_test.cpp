// The volume watcher on a fake mount table, fake preferences and a question
// the test answers, on a virtual clock.
#include "app/indexing/volumes_watcher.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/fake_volumes.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The defaults make a local ext4 disk, so a test spells out type and source only where they
// matter. The three fields after id are the same in each row.
MountEntry mount(int id, std::string point, std::string type = "ext4", std::string source = "/dev/sdb1") {
  return {id, 1, "8:17", "/", std::move(point), std::move(type), std::move(source)};
}

struct Reported {
  std::string path;
  bool online, include;
  bool operator==(const Reported&) const = default;
};

TEST(VolumesWatcherTest, OnlyBrowsableVolumesOtherThanTheStartupDiskCount) {
  using Info = VolumesWatcher::VolumeInfo;
  struct Case {
    MountEntry mount;
    std::optional<Info> info;
  };
  // The second field of Info is true for nfs4, fuse.sshfs and cifs, and false for ext4 and
  // fuse.portal. /mnt and /media themselves give nothing while mounts below them count, and a
  // remote mount inside the home folder still counts.
  const Case cases[] = {
      {mount(1, "/"), std::nullopt},
      {mount(2, "/home"), std::nullopt},  // holds the home folder
      {mount(3, "/media/ann/USB"), Info{"/media/ann/USB", false}},
      {mount(4, "/run/media/ann/Backup"), Info{"/run/media/ann/Backup", false}},
      {mount(5, "/mnt/data"), Info{"/mnt/data", false}},
      {mount(6, "/mnt"), std::nullopt},
      {mount(7, "/media"), std::nullopt},
      {mount(8, "/boot/efi", "vfat"), std::nullopt},
      {mount(9, "/tmp", "tmpfs", "tmpfs"), std::nullopt},
      {mount(10, "/srv/share", "nfs4", "nas:/share"), Info{"/srv/share", true}},
      {mount(11, "/home/ann/remote", "fuse.sshfs", "ann@host:"), Info{"/home/ann/remote", true}},
      {mount(12, "/mnt/win", "cifs", "//pc/c"), Info{"/mnt/win", true}},
      {mount(13, "/media/ann/photos", "fuse.portal"), Info{"/media/ann/photos", false}},
  };
  // Both mounts contain /home/ann, and the deeper one, /home, wins. With / alone in the table the
  // answer falls back to it.
  const std::vector<MountEntry> table = {mount(1, "/"), mount(2, "/home")};
  const std::string startup = VolumesWatcher::mountHolding(table, "/home/ann");
  EXPECT_EQ(startup, "/home");
  EXPECT_EQ(VolumesWatcher::mountHolding({mount(1, "/")}, "/home/ann"), "/");
  for (const auto& c : cases) EXPECT_EQ(VolumesWatcher::classify(c.mount, startup), c.info) << c.mount.mountPoint;
}

// Runs a whole watcher over fakes. A test fills monitor.table, settings, store and uuids, calls
// start(), then drives changes through monitor, settings or a question's answered callback and
// reads the results from take(), log and answers().
class VolumesWatcherFlowTest : public ::testing::Test {
 protected:
  // Both switches are on, so unless a test turns one off, a drive's answer decides whether it is
  // included. Neither base row gets a verdict, as /home holds p.home.
  VolumesWatcherFlowTest() {
    monitor.table = {mount(1, "/"), mount(2, "/home", "ext4", "/dev/sda2")};
    settings.setIndexExternal(true);
    settings.setIndexNetwork(true);
  }
  nlohmann::json answers() const { return store.values().value("externalVolumeChoices", nlohmann::json()); }
  void start() {
    VolumesWatcher::Platform p;
    p.mounts = &monitor;
    p.question = &question;
    p.main = &main;
    p.offMain = [this](Task t) {
      // With hang set the task is parked in held until the test runs it, which imitates a read
      // that does not return.
      if (hang) {
        held.push_back(std::move(t));
      } else {
        worker.post(std::move(t));
      }
    };
    p.usedBytes = [this](const std::string&) { return used; };
    p.uuid = [this](const MountEntry& m) -> std::optional<std::string> {
      // Looked up by source device. With uuids empty no volume has an identifier, and answers are
      // stored under the mount path instead.
      auto it = uuids.find(m.source);
      return it == uuids.end() ? std::nullopt : std::optional(it->second);
    };
    p.home = "/home/ann";
    watcher = std::make_unique<VolumesWatcher>(
        [this](const std::string& path, bool online, bool include) {
          reported.push_back({path, online, include});
          log.push_back("volume " + path);
        },
        settings, p,
        [this](std::vector<std::string> points) {
          for (const auto& point : points) log.push_back("mount " + point);
        });
    watcher->start();
    // Finishes the work start() posted, including the size read that comes before a question. It
    // does not carry the clock to the two-second limit: the hang test still counts 2000 ms from
    // here.
    clock.runUntilIdle();
  }
  // Hands over the verdicts and empties the list, so each check sees only what came since the last
  // one.
  std::vector<Reported> take() { return std::exchange(reported, {}); }

  // Members are destroyed in reverse order, so the watcher, declared last, goes before the
  // executors, fakes and settings it was given.
  ManualClock clock;
  ManualExecutor main{clock};
  ManualExecutor worker{clock};
  FakeMountMonitor monitor;
  FakeVolumeQuestion question;
  FakeDefaultsStore store;
  AppSettings settings{store};
  std::map<std::string, std::string> uuids;
  std::optional<uint64_t> used = 1'500'000'000;
  bool hang = false;
  std::vector<Task> held;
  std::vector<Reported> reported;
  std::vector<std::string> log;  // both reports, in order
  std::unique_ptr<VolumesWatcher> watcher;
};

// Every mount point, a volume's (which may be a root) as well as that of a
// tmpfs or a bind mount, is passed on, mounted or unmounted, after the
// verdicts of the same change.
TEST_F(VolumesWatcherFlowTest, EveryMountIsPassedOnByItsPointAfterTheVerdicts) {
  start();
  log.clear();
  // The first list holds new mounts, the second removed ones. The tmpfs row yields a mount line
  // but no volume line.
  monitor.change({{mount(50, "/home/ann/scratch", "tmpfs", "tmpfs"), mount(51, "/media/ann/USB")}, {}});
  clock.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"volume /media/ann/USB", "mount /home/ann/scratch", "mount /media/ann/USB"}));
  log.clear();
  monitor.change({{}, {mount(50, "/home/ann/scratch", "tmpfs", "tmpfs"), mount(51, "/media/ann/USB")}});
  clock.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"volume /media/ann/USB", "mount /home/ann/scratch", "mount /media/ann/USB"}));
}

TEST_F(VolumesWatcherFlowTest, ADriveWithoutAnAnswerIsAskedOnceAndSearchIncludesIt) {
  // The size text follows the default locale: 1'500'000'000 bytes reads 1.5 GB in US English. The
  // C locale is put back at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  monitor.table.push_back(mount(40, "/media/ann/USB Stick"));
  start();
  EXPECT_EQ(take(), (std::vector<Reported>{{"/media/ann/USB Stick", true, false}}));
  ASSERT_EQ(question.asked.size(), 1u);
  EXPECT_EQ(question.asked[0].driveName, "USB Stick");
  EXPECT_EQ(question.asked[0].usedSize, "1.5 GB");
  // Answering reports the new verdict at once, with no clock run in between, and stores it under
  // the path because uuids is empty.
  question.asked[0].answered(VolumeAnswer::kSearch);
  EXPECT_EQ(take(), (std::vector<Reported>{{"/media/ann/USB Stick", true, true}}));
  EXPECT_EQ(answers(), nlohmann::json({{"/media/ann/USB Stick", "yes"}}));

  // Unplugged and back: offline, then online and included, never asked again.
  monitor.change({{}, {mount(40, "/media/ann/USB Stick")}});
  // The id differs from that of the first mount, so the answer has to be found by the drive's key
  // rather than by id.
  monitor.change({{mount(41, "/media/ann/USB Stick")}, {}});
  clock.runUntilIdle();
  EXPECT_EQ(take(), (std::vector<Reported>{{"/media/ann/USB Stick", false, true},
                                           {"/media/ann/USB Stick", true, true}}));
  EXPECT_EQ(question.asked.size(), 1u);
  QLocale::setDefault(QLocale::c());
}

TEST_F(VolumesWatcherFlowTest, NotNowAsksAgainOnlyNextRunAndNeverIsRemembered) {
  monitor.table.push_back(mount(40, "/media/ann/A", "ext4", "/dev/sdb1"));
  monitor.table.push_back(mount(41, "/media/ann/B", "ext4", "/dev/sdc1"));
  start();
  ASSERT_EQ(question.asked.size(), 2u);
  question.asked[0].answered(VolumeAnswer::kNotNow);
  question.asked[1].answered(VolumeAnswer::kNever);
  // Only B is written to the store; Not Now leaves no entry for A.
  EXPECT_EQ(answers(), nlohmann::json({{"/media/ann/B", "no"}}));
  take();
  settings.setCpuTarget(20);  // every settings write reports every drive again
  clock.runUntilIdle();
  EXPECT_EQ(take(), (std::vector<Reported>{{"/media/ann/A", true, false}, {"/media/ann/B", true, false}}));
  EXPECT_EQ(question.asked.size(), 2u);

  // Destroying the watcher drops A's Not Now, while store keeps B's refusal. That is why A alone
  // is asked about below.
  watcher.reset();
  question.asked.clear();
  start();  // the next run
  ASSERT_EQ(question.asked.size(), 1u);
  EXPECT_EQ(question.asked[0].driveName, "A");
}

TEST_F(VolumesWatcherFlowTest, TheSwitchOfTheVolumesKindComesFirst) {
  settings.setIndexNetwork(false);
  // Both drives are already answered yes, so a false verdict below comes from a switch.
  store.put("externalVolumeChoices", {{"/srv/share", "yes"}, {"/media/ann/USB", "yes"}});
  monitor.table.push_back(mount(50, "/srv/share", "nfs", "nas:/share"));
  monitor.table.push_back(mount(51, "/media/ann/USB"));
  start();
  EXPECT_EQ(take(), (std::vector<Reported>{{"/srv/share", true, false}, {"/media/ann/USB", true, true}}));
  settings.setIndexNetwork(true);
  EXPECT_EQ(take(), (std::vector<Reported>{{"/srv/share", true, true}, {"/media/ann/USB", true, true}}));
  settings.setIndexExternal(false);
  EXPECT_EQ(take(), (std::vector<Reported>{{"/srv/share", true, true}, {"/media/ann/USB", true, false}}));
  EXPECT_TRUE(question.asked.empty());
}

TEST_F(VolumesWatcherFlowTest, AnswersFollowTheDriveNotThePlaceItIsMountedAt) {
  uuids = {{"/dev/sdb1", "1111-AAAA"}, {"/dev/sdc1", "2222-BBBB"}};
  monitor.table.push_back(mount(40, "/media/ann/USB", "vfat", "/dev/sdb1"));
  start();
  question.asked[0].answered(VolumeAnswer::kSearch);
  EXPECT_EQ(answers(), nlohmann::json({{"uuid:1111-AAAA", "yes"}}));
  take();
  // Another stick at the same place: not included, and asked about.
  monitor.change({{mount(41, "/media/ann/USB", "vfat", "/dev/sdc1")}, {mount(40, "/media/ann/USB", "vfat", "/dev/sdb1")}});
  clock.runUntilIdle();
  // The removal is reported before the arrival, although the arrivals come first in the change.
  // The other way round, the last word on this path would be offline.
  EXPECT_EQ(take(), (std::vector<Reported>{{"/media/ann/USB", false, true}, {"/media/ann/USB", true, false}}));
  EXPECT_EQ(question.asked.size(), 2u);
}

TEST_F(VolumesWatcherFlowTest, StoredAnswersThatAreNotTextToTextCountAsNone) {
  // One value that is not text voids the whole table: even the valid yes for USB is ignored, so
  // the drive is not included and is asked about.
  store.put("externalVolumeChoices", {{"/media/ann/USB", "yes"}, {"/media/ann/Old", 3}});
  monitor.table.push_back(mount(40, "/media/ann/USB"));
  start();
  EXPECT_EQ(take(), (std::vector<Reported>{{"/media/ann/USB", true, false}}));
  ASSERT_EQ(question.asked.size(), 1u);
  question.asked[0].answered(VolumeAnswer::kNever);
  // The new answer replaces the unusable table, so the Old entry is gone.
  EXPECT_EQ(answers(), nlohmann::json({{"/media/ann/USB", "no"}}));

  store.put("externalVolumeChoices", "yes");
  question.asked.clear();
  watcher.reset();
  start();
  EXPECT_EQ(question.asked.size(), 1u);
}

TEST_F(VolumesWatcherFlowTest, UsedSpaceNotReadWithinTwoSecondsOrUnreadableIsZero) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  hang = true;  // a share that stopped answering
  monitor.table.push_back(mount(40, "/mnt/nas", "nfs", "nas:/x"));
  start();
  // 1999 ms is still inside the limit; the next millisecond makes 2000, and the question goes out
  // with zero as the size.
  clock.advance(1999ms);
  EXPECT_TRUE(question.asked.empty());
  clock.advance(1ms);
  ASSERT_EQ(question.asked.size(), 1u);
  EXPECT_EQ(question.asked[0].usedSize, "0 bytes");
  for (auto& task : held) task();  // the late answer asks nothing more
  clock.runUntilIdle();
  EXPECT_EQ(question.asked.size(), 1u);

  hang = false;
  // An unreadable size comes back at once, so this question needs no advance of the clock.
  used = std::nullopt;
  monitor.change({{mount(41, "/mnt/other", "nfs", "nas:/y")}, {}});
  clock.runUntilIdle();
  ASSERT_EQ(question.asked.size(), 2u);
  EXPECT_EQ(question.asked[1].usedSize, "0 bytes");
  QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace ferrow::app
