// The Indexer with the real engine, its real queue and real inotify streams
// over a temporary home, with fake heat, battery and idle sources. Each test
// waits for what it expects with a deadline, polling the index.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/indexing/fsevents_watcher.h"
#include "app/indexing/indexer.h"
#include "app/indexing/volumes_watcher.h"
#include "app/platform/serial_queue.h"
#include "app/tests/indexing/indexer_harness.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/fake_volumes.h"
#include "app/tests/support/forwarding_engine_api.h"
#include "app/tests/support/namespaces.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using namespace testing;
namespace fs = std::filesystem;

// The real engine, with the event batches it is sent and how it answered.
class RecordingApi final : public ForwardingEngineApi {
 public:
  struct Batch {
    std::string json;
    std::string reply;
  };
  std::vector<Batch> batches() const {
    std::lock_guard lock(mu_);
    return batches_;
  }

  // Recorded before the engine sees it, so that whatever a batch stores is
  // found only once the batch is on the list; its reply follows.
  char* fw_apply_events(FwEngine* e, const char* j) override {
    size_t index = 0;
    {
      std::lock_guard lock(mu_);
      index = batches_.size();
      batches_.push_back({j, ""});
    }
    char* reply = ForwardingEngineApi::fw_apply_events(e, j);
    std::lock_guard lock(mu_);
    batches_[index].reply = reply ? reply : "";
    return reply;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Batch> batches_;
};

// Real streams, counted while they run.
class CountedStreams final : public EventStreamFactory {
 public:
  OpenedStream open(StreamOptions options, StreamHandler handler) override {
    auto opened = real_.open(std::move(options), std::move(handler));
    if (!opened.stream) return opened;
    running_++;
    opened.stream = std::make_unique<Counted>(std::move(opened.stream), running_);
    return opened;
  }
  int running() const { return running_.load(); }

 private:
  class Counted final : public EventStream {
   public:
    Counted(std::unique_ptr<EventStream> inner, std::atomic<int>& running) : inner_(std::move(inner)), running_(running) {}
    ~Counted() override { stop(); }
    void stop() override {
      if (std::exchange(stopped_, true)) return;
      inner_->stop();
      running_--;
    }
    void rewatch(const std::string& path) override { inner_->rewatch(path); }

   private:
    std::unique_ptr<EventStream> inner_;
    std::atomic<int>& running_;
    bool stopped_ = false;
  };
  FSEventsWatcherFactory real_;
  std::atomic<int> running_{0};
};

template <class F>
bool eventually(F done, std::chrono::seconds timeout = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);  // poll interval
  }
  return true;
}

class IndexerEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.mkdir("home");
    dir_.write("home/docs/notes.txt", "the zebrafish swims in the tank\n");
    dir_.write("home/docs/old.txt", "to be deleted\n");
    dbPath_ = home_ + "/.local/share/Ferrow/index.sqlite";
  }
  void TearDown() override { stop(); }

  // `beforeStart` runs once the Indexer exists, before start(): what it
  // tells the Indexer is queued ahead of the start, as the volume watcher's
  // first verdicts are.
  void startIndexer(SettingsSnapshot settings, const std::function<void()>& beforeStart = {}) {
    core_ = Core::open(dbPath_, api_);
    ASSERT_TRUE(core_);
    queue_ = std::make_unique<SerialQueue>("indexer-e2e", QueuePriority{.nice = 10, .lowest_io = true});
    worker_ = std::make_unique<SerialQueue>("content-e2e", QueuePriority{.nice = 10, .lowest_io = true});
    Indexer::Platform p;
    p.queue = queue_.get();
    p.stopQueue = [queue = queue_.get()](Nanos t) { return queue->shutdown(t); };
    p.contentWorker = worker_.get();
    p.stopContentWorker = [worker = worker_.get()](Nanos t) { return worker->shutdown(t); };
    p.main = &main_;
    p.streams = &streams_;
    p.thermal = &thermal_;
    p.power = &power_;
    p.idle = &idle_;
    p.ids = &EventIds::process();
    p.wallClock = [] { return std::chrono::system_clock::now(); };
    Indexer::Options o;
    o.supportDir = fs::path(dbPath_).parent_path().string();
    o.appRoots = appRoots_.empty() ? std::vector<std::string>{dir_.mkdir("apps")} : appRoots_;
    o.latency = 50ms;
    o.delays.heat = 100ms;
    indexer_ = std::make_unique<Indexer>(core_, std::move(settings), p, o);
    watch_ = indexer_->observeStatusText([this](const QString& s) { statuses_.push_back(s); });
    if (beforeStart) beforeStart();
    indexer_->start();
  }
  void stop() {
    if (!indexer_) return;
    EXPECT_TRUE(indexer_->shutdown());
    main_.runUntilIdle();
    watch_.reset();
    indexer_.reset();
    core_.reset();
    queue_.reset();
    worker_.reset();
  }

  bool named(const std::string& path) {
    auto found = core_->searchNames(fs::path(path).filename().string(), 50, 0);
    if (!found || !found->results) return false;
    for (const auto& r : *found->results) {
      if (r.path == path) return true;
    }
    return false;
  }
  bool listsApp(const std::string& name) {
    auto found = core_->searchApps(name, 10);
    if (!found || !found->results) return false;
    return std::ranges::any_of(*found->results, [&](const AppResult& a) { return a.name == name; });
  }
  bool contains(const std::string& word) {
    auto found = core_->searchContent(word, 10, 0);
    return found && found->results && !found->results->empty();
  }
  CoreStats stats() {
    auto s = Core::decode<CoreStats>(core_->takeReply(api_.fw_stats(core_->engine())));
    return s ? *s : CoreStats{};
  }
  // The published values, brought up to date.
  const Indexer& shown() {
    main_.runUntilIdle();
    return *indexer_;
  }

  ferrow::testing::TempDir dir_;
  std::vector<std::string> appRoots_;  // none: a folder "apps" made for the test
  std::string home_;
  std::string dbPath_;
  RecordingApi api_;
  ManualExecutor main_;
  CountedStreams streams_;
  FakeThermal thermal_;
  FakePower power_;
  FakeIdle idle_;
  std::shared_ptr<Core> core_;
  std::unique_ptr<SerialQueue> queue_;
  std::unique_ptr<SerialQueue> worker_;
  std::unique_ptr<Indexer> indexer_;
  Subscription watch_;
  std::vector<QString> statuses_;
};

TEST_F(IndexerEndToEndTest, AFirstRunFindsNamesThenWordsAndLaterALiveChange) {
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/notes.txt"); }));
  ASSERT_TRUE(eventually([&] { return contains("zebrafish"); }));
  dir_.write("home/docs/fresh-report.txt", "quarterly figures\n");
  EXPECT_TRUE(eventually([&] { return named(home_ + "/docs/fresh-report.txt"); }));
  EXPECT_TRUE(eventually([&] { return contains("quarterly"); }));
  shown();
  EXPECT_EQ(statuses_.front(), "Scanning files…");
}

TEST_F(IndexerEndToEndTest, ChangesMadeWhileStoppedAreFoundAtTheNextStartWithoutAFullScan) {
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/old.txt"); }));
  stop();
  dir_.write("home/docs/made-while-stopped.txt");
  fs::remove(home_ + "/docs/old.txt");
  statuses_.clear();
  startIndexer(settingsWith({home_}));
  EXPECT_TRUE(eventually([&] { return named(home_ + "/docs/made-while-stopped.txt"); }));
  EXPECT_TRUE(eventually([&] { return !named(home_ + "/docs/old.txt"); }));
  shown();
  for (const auto& s : statuses_) EXPECT_NE(s, "Scanning files…");
}

TEST_F(IndexerEndToEndTest, HeatHoldsContentIndexingUntilItCools) {
  thermal_.value = ThermalState::kCritical;
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/notes.txt") && !stats().scanInProgress; }));
  ASSERT_TRUE(eventually([&] { return shown().statusText() == "Content indexing paused: the computer is hot"; }));
  EXPECT_EQ(stats().contentPending, 2);
  EXPECT_FALSE(contains("zebrafish"));
  thermal_.value = ThermalState::kNominal;
  EXPECT_TRUE(eventually([&] { return stats().contentPending == 0 && contains("zebrafish"); }));
}

// The index lives inside the watched root and hidden folders are watched:
// the engine's own writes must not come back as batches.
TEST_F(IndexerEndToEndTest, AQuietIndexGetsNoBatches) {
  SettingsSnapshot settings = settingsWith({home_});
  settings.includeHidden = true;
  startIndexer(settings);
  // Settled: contents indexed. The first scan has just read the tree, so
  // no batch reads it again.
  ASSERT_TRUE(eventually([&] { return contains("zebrafish") && stats().contentPending == 0; }));
  const size_t settled = api_.batches().size();
  // Writes to the index, then a marker: once the marker is in, everything
  // the kernel reported before it has been through the Indexer.
  SettingsSnapshot cpu = settings;
  cpu.cpuTarget = 40;
  indexer_->settingsChanged(cpu);
  dir_.write("home/marker.txt");
  ASSERT_TRUE(eventually([&] { return named(home_ + "/marker.txt"); }));
  // Every batch since names the marker and nothing else.
  const auto batches = api_.batches();
  ASSERT_GT(batches.size(), settled);
  for (size_t i = settled; i < batches.size(); ++i) {
    for (const auto& event : nlohmann::json::parse(batches[i].json)) {
      EXPECT_EQ(event["path"], home_ + "/marker.txt") << batches[i].json;
    }
  }
}

TEST_F(IndexerEndToEndTest, AChangeMadeWhilePausedIsAppliedOnResume) {
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/notes.txt"); }));
  indexer_->setPaused(true);
  const size_t before = api_.batches().size();
  dir_.write("home/docs/while-paused.txt");
  ASSERT_TRUE(eventually([&] {
    const auto b = api_.batches();
    return b.size() > before && b.back().reply.find("paused") != std::string::npos;
  }));
  EXPECT_FALSE(named(home_ + "/docs/while-paused.txt"));
  indexer_->setPaused(false);
  EXPECT_TRUE(eventually([&] { return named(home_ + "/docs/while-paused.txt"); }));
}

TEST_F(IndexerEndToEndTest, AfterAWipeTheIndexStaysEmptyUntilARebuild) {
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/notes.txt"); }));
  std::optional<CoreResult<WipeResult>> wiped;
  indexer_->wipe([&](CoreResult<WipeResult> w) { wiped = w; });
  ASSERT_TRUE(eventually([&] {
    main_.runUntilIdle();
    return wiped.has_value();
  }));
  EXPECT_TRUE(*wiped);
  dir_.write("home/docs/after-wipe.txt");
  queue_->sync([] {});
  EXPECT_EQ(streams_.running(), 0);  // nothing is left to report it
  EXPECT_EQ(stats().files, 0);

  indexer_->rebuild([](CoreResult<WipeResult>) {});
  // Scanned again, then watched again.
  EXPECT_TRUE(eventually([&] {
    main_.runUntilIdle();
    return named(home_ + "/docs/after-wipe.txt") && named(home_ + "/docs/notes.txt") && streams_.running() == 2;
  }));
}

// A root that goes loses its rows at once, and again at a relaunch if it
// went while Ferrow did not run; a root that is made (again) is read and
// watched.
TEST_F(IndexerEndToEndTest, ARootThatGoesLosesItsRowsAndOneThatComesIsReadAndWatched) {
  const std::string projects = dir_.join("projects"), later = dir_.join("later/made");
  dir_.write("projects/plan.txt");
  startIndexer(settingsWith({home_, projects, later}));
  ASSERT_TRUE(eventually([&] { return named(projects + "/plan.txt"); }));

  fs::remove_all(projects);
  EXPECT_TRUE(eventually([&] { return !named(projects + "/plan.txt") && !named(projects); }));
  dir_.write("projects/again.txt");
  dir_.write("later/made/new.txt");
  EXPECT_TRUE(eventually([&] { return named(projects + "/again.txt") && named(later + "/new.txt"); }));
  dir_.write("projects/sub/deeper.txt");
  EXPECT_TRUE(eventually([&] { return named(projects + "/sub/deeper.txt"); }));

  stop();
  fs::remove_all(projects);
  startIndexer(settingsWith({home_, projects, later}));
  EXPECT_TRUE(eventually([&] { return !named(projects + "/again.txt"); }));
}

// A root that is a link to a folder (a home folder that is a link, a synced
// folder on another disk) is indexed under its own path and followed live,
// also once the link points elsewhere.
TEST_F(IndexerEndToEndTest, ARootThatIsALinkIsIndexedUnderItsPathAndFollowedLive) {
  dir_.write("real/docs/plan.txt", "the okapi grazes at dawn\n");
  dir_.write("other/moved-in.txt");
  const std::string link = dir_.join("linked");
  fs::create_directory_symlink(dir_.join("real"), link);
  startIndexer(settingsWith({link}));
  ASSERT_TRUE(eventually([&] { return named(link + "/docs/plan.txt") && contains("okapi"); }));
  dir_.write("real/docs/fresh.txt");
  EXPECT_TRUE(eventually([&] { return named(link + "/docs/fresh.txt"); }));

  fs::remove(link);
  fs::create_directory_symlink(dir_.join("other"), link);
  EXPECT_TRUE(eventually([&] { return named(link + "/moved-in.txt") && !named(link + "/docs/plan.txt"); }));
  dir_.write("other/written-later.txt");
  EXPECT_TRUE(eventually([&] { return named(link + "/written-later.txt"); }));
}

// As an ordinary user (the tests run as root, which reads everything): a
// folder unreadable at the start and a document whose text could not be
// read are indexed once a chmod makes them readable, and the folder is
// followed live from then on.
TEST_F(IndexerEndToEndTest, AFolderAndADocumentMadeReadableAreIndexed) {
  if (!inUnprivilegedChild()) return expectPassesUnprivileged();
  const std::string locked = dir_.write("home/locked/inside.txt");
  const std::string secret = dir_.write("home/docs/secret.txt", "the walrus keeps a secret\n");
  fs::permissions(home_ + "/locked", fs::perms::none);
  fs::permissions(secret, fs::perms::none);
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return contains("zebrafish") && stats().contentPending == 0; }));
  EXPECT_FALSE(named(locked));
  EXPECT_FALSE(contains("walrus"));

  fs::permissions(home_ + "/locked", fs::perms::owner_all);
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(eventually([&] { return named(locked) && contains("walrus"); }));
  dir_.write("home/locked/written-later.txt");
  EXPECT_TRUE(eventually([&] { return named(home_ + "/locked/written-later.txt"); }));
}

// A file system mounted in a root, or over one, is read and watched; once
// unmounted, what it covered is read and watched again and its own rows go.
// The mounts are made in a private mount namespace.
TEST_F(IndexerEndToEndTest, AMountInOrOverARootIsReadAndWatchedAndItsUnmountUndone) {
  if (!inNamespaceChild()) return expectPassesInNamespaces({"--user", "--map-root-user", "--mount"});
  const std::string inside = home_ + "/disk", over = dir_.join("other");
  dir_.write("home/disk/covered.txt");
  dir_.write("other/covered-root.txt");
  startIndexer(settingsWith({home_, over}));
  ASSERT_TRUE(eventually([&] { return named(inside + "/covered.txt") && named(over + "/covered-root.txt"); }));
  for (const auto& point : {inside, over}) {
    if (::mount("ferrow-test", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
      skipInNamespace("tmpfs cannot be mounted in a user namespace here");
      GTEST_SKIP();
    }
    std::ofstream(point + "/on-mount.txt") << "x";  // there before the mount is told
  }
  indexer_->mountsChanged({inside, over});
  for (const auto& point : {inside, over}) {
    EXPECT_TRUE(eventually([&] { return named(point + "/on-mount.txt"); })) << point;
    std::ofstream(point + "/written-later.txt") << "x";
    EXPECT_TRUE(eventually([&] { return named(point + "/written-later.txt"); })) << point;
  }
  EXPECT_FALSE(named(inside + "/covered.txt"));
  EXPECT_FALSE(named(over + "/covered-root.txt"));

  // Busy while the content loop reads a file there.
  for (const auto& point : {inside, over}) ASSERT_TRUE(eventually([&] { return ::umount(point.c_str()) == 0; }));
  indexer_->mountsChanged({inside, over});
  EXPECT_TRUE(eventually([&] {
    return named(inside + "/covered.txt") && named(over + "/covered-root.txt") && !named(inside + "/on-mount.txt") &&
           !named(over + "/written-later.txt");
  }));
  dir_.write("home/disk/after.txt");
  EXPECT_TRUE(eventually([&] { return named(inside + "/after.txt"); }));
}

// Drives plugged in as a desktop does it (a folder under /media made, a file
// system mounted there; unmounted and the folder removed), seen by the real
// mount table and volume watcher. /media is a tmpfs of the test's own mount
// namespace; external drives are off, so each drive's verdict leaves it out.
class IndexerDrivesTest : public IndexerEndToEndTest {
 protected:
  void TearDown() override {
    volumes_.reset();
    IndexerEndToEndTest::TearDown();
  }
  // False, with the skip noted, where tmpfs cannot be mounted.
  bool privateMedia() {
    if (::mount("ferrow-test", "/media", "tmpfs", 0, "size=4m") == 0) return true;
    skipInNamespace("tmpfs cannot be mounted in a user namespace here");
    return false;
  }
  static void plugIn(const std::string& point, const std::string& file) {
    fs::create_directories(point);
    ASSERT_EQ(::mount("ferrow-drive", point.c_str(), "tmpfs", 0, "size=1m"), 0) << point;
    std::ofstream(point + "/" + file) << "x";
  }
  static void unplug(const std::string& point) {
    // Busy while the content loop reads a file there.
    ASSERT_TRUE(eventually([&] { return ::umount(point.c_str()) == 0; })) << point;
    fs::remove(point);
  }
  void startWithVolumes(SettingsSnapshot settings) {
    volumes_.reset();
    startIndexer(std::move(settings), [this] {
      VolumesWatcher::Platform p;
      p.mounts = &monitor_.emplace();
      p.question = &question_;
      p.main = &main_;
      p.offMain = [](Task) {};
      p.usedBytes = [](const std::string&) { return std::optional<uint64_t>(); };
      p.uuid = [](const MountEntry&) { return std::optional<std::string>(); };
      p.home = home_;
      volumes_ = std::make_unique<VolumesWatcher>(
          [this](const std::string& path, bool online, bool include) { indexer_->volumeChanged(path, online, include); },
          volumeSettings_, p, [this](std::vector<std::string> points) { indexer_->mountsChanged(std::move(points)); });
      volumes_->start();
    });
  }
  // Polls with the main thread's tasks run, where mount changes arrive.
  template <class F>
  bool pumped(F done) {
    return eventually([&] {
      main_.runUntilIdle();
      return done();
    });
  }

  std::optional<ProcMountMonitor> monitor_;
  FakeVolumeQuestion question_;
  FakeDefaultsStore volumeStore_;
  AppSettings volumeSettings_{volumeStore_};
  std::unique_ptr<VolumesWatcher> volumes_;
};

// The user made the drive a root: unplugged, its rows stay (hidden while it
// is away); plugged back in with other files, it is read and watched again.
TEST_F(IndexerDrivesTest, ADriveMadeARootIsReadAgainWhenPluggedBackIn) {
  if (!inNamespaceChild()) return expectPassesInNamespaces({"--user", "--map-root-user", "--mount"});
  if (!privateMedia()) GTEST_SKIP();
  const std::string stick = "/media/stick";
  plugIn(stick, "old-drive.txt");
  startWithVolumes(settingsWith({home_, stick}));
  ASSERT_TRUE(pumped([&] { return named(stick + "/old-drive.txt"); }));
  unplug(stick);
  plugIn(stick, "new-drive.txt");
  EXPECT_TRUE(pumped([&] { return named(stick + "/new-drive.txt") && !named(stick + "/old-drive.txt"); }));
  std::ofstream(stick + "/written-later.txt") << "x";
  EXPECT_TRUE(pumped([&] { return named(stick + "/written-later.txt"); }));
}

// Root /media, then a root that is a link to /media (its entries named
// under the link): a drive left out is walked neither by the first read of
// the root nor at a relaunch, nor when plugged in while Ferrow runs.
TEST_F(IndexerDrivesTest, ADriveTheVerdictsLeaveOutIsNotWalkedInsideARoot) {
  if (!inNamespaceChild()) return expectPassesInNamespaces({"--user", "--map-root-user", "--mount"});
  if (!privateMedia()) GTEST_SKIP();
  fs::create_directories("/media/folder");
  std::ofstream("/media/folder/mine.txt") << "x";
  const std::string link = dir_.join("media-link");
  fs::create_directory_symlink("/media", link);
  for (const std::string& root : {std::string("/media"), link}) {
    SCOPED_TRACE(root);
    const std::string mark = fs::path(root).filename().string();  // files of this round only
    plugIn("/media/stick", "on-drive.txt");
    startWithVolumes(settingsWith({home_, root}));
    ASSERT_TRUE(pumped([&] { return named(root + "/folder/mine.txt") && !stats().scanInProgress; }));
    EXPECT_FALSE(named(root + "/stick/on-drive.txt"));

    stop();
    std::ofstream("/media/folder/while-stopped-" + mark) << "x";
    startWithVolumes(settingsWith({home_, root}));
    ASSERT_TRUE(pumped([&] { return named(root + "/folder/while-stopped-" + mark); }));
    EXPECT_FALSE(named(root + "/stick/on-drive.txt"));

    plugIn("/media/later", "on-later.txt");
    std::ofstream("/media/folder/after-" + mark) << "x";
    ASSERT_TRUE(pumped([&] { return named(root + "/folder/after-" + mark); }));
    std::ofstream("/media/later/written.txt") << "x";
    std::ofstream("/media/folder/marker-" + mark) << "x";
    ASSERT_TRUE(pumped([&] { return named(root + "/folder/marker-" + mark); }));
    EXPECT_FALSE(named(root + "/later/on-later.txt"));
    EXPECT_FALSE(named(root + "/later/written.txt"));
    volumes_.reset();
    monitor_.reset();
    stop();
    unplug("/media/stick");
    unplug("/media/later");
  }
}

// The index's folder bound inside a root (a private mount namespace): its
// files are never listed there, and its writes do not come back as batches
// (each would store an event id, which is another write: never idle).
TEST_F(IndexerEndToEndTest, TheIndexBoundInsideARootIsNeitherListedNorFollowed) {
  if (!inNamespaceChild()) return expectPassesInNamespaces({"--user", "--map-root-user", "--mount"});
  const std::string bound = dir_.mkdir("home/boundidx");
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/notes.txt"); }));
  const std::string support = fs::path(dbPath_).parent_path().string();
  if (::mount(support.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    skipInNamespace("a folder cannot be bound in a user namespace here");
    GTEST_SKIP();
  }
  indexer_->mountsChanged({bound});
  // Each marker's batch writes the index; the write's events, were they
  // followed, would be delivered before the next marker's.
  for (const char* marker : {"first.txt", "second.txt", "third.txt"}) {
    dir_.write(std::string("home/docs/") + marker);
    ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/" + marker); })) << marker;
  }
  for (const char* name : {"index.sqlite", "index.sqlite-wal", "index.sqlite-shm"}) {
    EXPECT_FALSE(named(bound + "/" + name)) << name;
  }
  for (const auto& batch : api_.batches()) EXPECT_EQ(batch.json.find(bound + "/index"), std::string::npos) << batch.json;
  ASSERT_TRUE(eventually([&] { return ::umount(bound.c_str()) == 0; }));
}

// An application folder that does not exist at start is watched for: a
// program installed there once it is made is listed.
TEST_F(IndexerEndToEndTest, AnApplicationsFolderMadeAfterStartIsWatchedAndItsProgramsListed) {
  const std::string data = dir_.join("data");  // nothing there yet
  ferrow::testing::ScopedEnv env("XDG_DATA_HOME", data.c_str());
  appRoots_ = {data + "/applications"};
  startIndexer(settingsWith({home_}));
  ASSERT_TRUE(eventually([&] { return named(home_ + "/docs/notes.txt"); }));
  EXPECT_FALSE(listsApp("Frobnicator"));
  dir_.write("data/applications/frobnicator.desktop",
             "[Desktop Entry]\nType=Application\nName=Frobnicator\nExec=frobnicator\n");
  EXPECT_TRUE(eventually([&] { return listsApp("Frobnicator"); }));
  stop();
}

}  // namespace
}  // namespace ferrow::app
