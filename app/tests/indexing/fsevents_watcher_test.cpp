// The event stream on real inotify, over temporary folders, with a latency
// of 50 ms. Each test waits for the events it expects with a deadline.
#include "app/indexing/fsevents_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include "app/platform/serial_queue.h"
#include "app/tests/indexing/stream_collector.h"
#include "app/tests/support/namespaces.h"
#include "support/temp_dir.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
namespace sf = stream_flags;
namespace fs = std::filesystem;

exclude::Rules rules_for(const std::vector<std::string>& roots) {
  exclude::Config config;
  config.roots = roots;
  return exclude::Rules(config);
}

// Gives the folders back to their owner when it goes.
struct Unlocked {
  std::vector<std::string> folders;
  ~Unlocked() {
    std::error_code ec;
    for (const auto& f : folders) fs::permissions(f, fs::perms::owner_all, ec);
  }
};

class WatcherTest : public ::testing::Test {
 protected:
  std::string root() const { return dir_.join("root"); }
  std::string at(std::string_view rel) const { return root() + "/" + std::string(rel); }
  void SetUp() override { dir_.mkdir("root"); }

  void start(std::optional<uint64_t> since = std::nullopt, StreamFilter filter = {},
             FSEventsWatcher::Hooks hooks = {}, std::vector<std::string> roots = {}) {
    if (roots.empty()) roots = {root()};
    if (!filter.rules) filter.rules = rules_for(roots);
    StreamOptions options = testing::streamOptions(roots, queue_);
    options.since = since;
    options.filter = std::move(filter);
    options.onLimit = events_.limitHandler();
    auto placed = std::make_shared<std::promise<void>>();
    auto ready = placed->get_future();
    hooks.placed = [placed] { placed->set_value(); };
    opened_ = FSEventsWatcher::open(std::move(options), events_.handler(), EventIds::process(), std::move(hooks));
    ASSERT_TRUE(opened_.stream);
    ASSERT_EQ(ready.wait_for(20s), std::future_status::ready);
  }
  void stop() {
    queue_.sync([this] {
      if (opened_.stream) opened_.stream->stop();
    });
  }
  void TearDown() override {
    stop();
    queue_.sync([this] { opened_.stream.reset(); });
  }
  // Writes a file and waits until it is reported: everything the kernel
  // queued before it has then been delivered too.
  void settle(const std::string& rel = "marker") {
    write(rel, "x");
    ASSERT_TRUE(events_.waitFor(at(rel)));
  }
  void write(const std::string& rel, std::string_view bytes = "") const { dir_.write("root/" + rel, bytes); }
  bool reportedBelow(const std::string& prefix) const {  // any event so far
    for (const auto& e : events_.events()) {
      if (e.path.starts_with(prefix)) return true;
    }
    return false;
  }

  ferrow::testing::TempDir dir_;
  SerialQueue queue_{"stream-test"};
  testing::StreamCollector events_;
  OpenedStream opened_;
};

TEST_F(WatcherTest, ReportsCreateModifyRenameAndDelete) {
  start();
  write("a.txt", "one");
  ASSERT_TRUE(events_.waitFor(at("a.txt"), sf::kItemCreated | sf::kItemIsFile));
  std::ofstream(at("a.txt"), std::ios::app) << "two";
  ASSERT_TRUE(events_.waitFor(at("a.txt"), sf::kItemModified));
  fs::rename(at("a.txt"), at("b.txt"));
  ASSERT_TRUE(events_.waitFor(at("b.txt"), sf::kItemRenamed));
  EXPECT_TRUE(events_.seen(at("a.txt"), sf::kItemRenamed));
  fs::remove(at("b.txt"));
  ASSERT_TRUE(events_.waitFor(at("b.txt"), sf::kItemRemoved));
  for (const auto& e : events_.events()) {
    EXPECT_EQ(e.flags & (sf::kMustScanSubDirs | sf::kHistoryDone), 0u) << e.path;
    EXPECT_GT(e.id, 0u);
  }
}

TEST_F(WatcherTest, ANewFolderTreeIsReadWholeAndWatchedAtOnce) {
  start();
  // mkdir -p with a write at the bottom before any watch could be placed.
  fs::create_directories(at("a/b/c"));
  write("a/b/c/early.txt");
  ASSERT_TRUE(events_.waitFor(at("a"), sf::kMustScanSubDirs));
  write("a/b/c/later.txt");
  EXPECT_TRUE(events_.waitFor(at("a/b/c/later.txt"), sf::kItemCreated));
}

TEST_F(WatcherTest, FoldersMovedInAreWatchedMovedOutAreNotAndMovedInsideKeepTheirWatches) {
  dir_.mkdir("outside/x/y");
  dir_.mkdir("root/p/q");
  start();

  fs::rename(dir_.join("outside/x"), at("x"));
  ASSERT_TRUE(events_.waitFor(at("x"), sf::kMustScanSubDirs));
  write("x/y/in.txt");
  ASSERT_TRUE(events_.waitFor(at("x/y/in.txt")));

  fs::rename(at("p/q"), at("x/q2"));
  ASSERT_TRUE(events_.waitFor(at("x/q2"), sf::kMustScanSubDirs));
  EXPECT_TRUE(events_.waitFor(at("p/q"), sf::kMustScanSubDirs));
  write("x/q2/renamed.txt");
  ASSERT_TRUE(events_.waitFor(at("x/q2/renamed.txt")));

  const size_t before = events_.events().size();
  fs::rename(at("x"), dir_.join("outside/gone"));
  ASSERT_TRUE(events_.waitFor(at("x"), sf::kItemRenamed));
  dir_.write("outside/gone/y/after.txt");
  dir_.write("outside/gone/q2/after.txt");
  settle();
  const auto all = events_.events();
  for (size_t i = before; i < all.size(); ++i) {
    EXPECT_FALSE(all[i].path.starts_with(at("x/"))) << all[i].path;
    EXPECT_FALSE(all[i].path.starts_with(dir_.join("outside"))) << all[i].path;
  }
}

TEST_F(WatcherTest, PlacesTheEngineWouldNotWalkStaySilent) {
  dir_.mkdir("elsewhere");
  dir_.mkdir("root/support");
  dir_.mkdir("root/.hidden");
  dir_.mkdir("root/Thing.app/Contents");
  dir_.write("root/cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55");
  fs::create_directory_symlink(dir_.join("elsewhere"), at("link"));
  StreamFilter filter;
  filter.supportDir = at("support");
  start(std::nullopt, filter);

  dir_.write("elsewhere/through-link.txt");
  write("support/index.sqlite-wal");
  write(".hidden/secret.txt");
  write("Thing.app/Contents/Info.plist");
  write("cache/blob");
  settle();
  for (const char* silent : {"link/", "support/", ".hidden/", "Thing.app/", "cache/"}) {
    EXPECT_FALSE(reportedBelow(at(silent))) << silent;
  }
  EXPECT_FALSE(reportedBelow(dir_.join("elsewhere")));
}

// The engine stores nothing of an entry whose name is not UTF-8 but its
// folder's listing: its coming and going reports that folder, never its
// subtree, and writes to it (a log appended to) report nothing.
TEST_F(WatcherTest, ANameThatIsNotUtf8CostsAtMostAShallowReadOfItsFolder) {
  dir_.mkdir("root/docs");
  start();
  const std::string bad = at("docs/r\xE9sum\xE9-log.txt");
  const int fd = ::open(bad.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(events_.waitFor(at("docs")));
  settle("first-marker");
  const size_t before_appends = events_.events().size();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(::write(fd, "line\n", 5), 5);
  ::close(fd);
  settle("second-marker");
  const auto after = events_.events();
  for (size_t i = before_appends; i < after.size(); ++i) EXPECT_EQ(after[i].path, at("second-marker"));

  ASSERT_EQ(::mkdir(at("docs/\xFF\xFE").c_str(), 0700), 0);
  write("docs/\xFF\xFE/inside.txt");  // an unwalkable folder gets no watch
  settle();
  for (const auto& e : events_.events()) {
    EXPECT_EQ(e.path.find('\xE9'), std::string::npos);
    EXPECT_EQ(e.flags & (sf::kMustScanSubDirs | sf::kUserDropped | sf::kKernelDropped), 0u) << e.path;
  }
  EXPECT_FALSE(reportedBelow(at("docs/\xFF")));
}

TEST_F(WatcherTest, AStartFromAnIdReportsEveryRootAfterItsWatchesAndFromNowNothing) {
  std::string deep = "d";
  for (int i = 0; i < 30; ++i) deep += "/d" + std::to_string(i);
  dir_.mkdir("root/" + deep);
  dir_.mkdir("second");
  const uint64_t since = EventIds::process().current();
  start(since, {}, {}, {root(), dir_.join("second")});

  ASSERT_TRUE(events_.waitFor("", sf::kHistoryDone));
  const auto first = events_.batches().front();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], (StreamEvent{root(), sf::kMustScanSubDirs, first[0].id}));
  EXPECT_EQ(first[1].path, dir_.join("second"));
  EXPECT_EQ(first[2].flags, sf::kHistoryDone);
  EXPECT_GT(first[0].id, since);
  EXPECT_LE(first[1].id, first[2].id);
  // Reported only once the deepest folder is watched.
  write(deep + "/new.txt");
  EXPECT_TRUE(events_.waitFor(at(deep + "/new.txt")));

  stop();
  testing::StreamCollector fresh;
  std::promise<void> placed;
  FSEventsWatcher::Hooks hooks;
  hooks.placed = [&] { placed.set_value(); };
  auto now = FSEventsWatcher::open(testing::streamOptions({root()}, queue_), fresh.handler(), EventIds::process(), hooks);
  ASSERT_TRUE(now.stream);
  ASSERT_EQ(placed.get_future().wait_for(20s), std::future_status::ready);
  write("fresh.txt");
  ASSERT_TRUE(fresh.waitFor(at("fresh.txt")));
  EXPECT_FALSE(fresh.seen("", sf::kHistoryDone));
  EXPECT_FALSE(fresh.seen(root(), sf::kMustScanSubDirs));
  queue_.sync([&] { now.stream->stop(); });
}

// A root that goes is a change of its path; it is then watched for, as is
// a root that never existed, and read whole and watched once it is there.
TEST_F(WatcherTest, ARootThatGoesIsReportedAsItsPathAndWatchedForUntilItIsBack) {
  dir_.mkdir("r1/sub");
  dir_.mkdir("r2");
  const std::string r1 = dir_.join("r1"), r2 = dir_.join("r2"), r3 = dir_.join("later/deeper/r3");
  start(std::nullopt, {}, {}, {r1, r2, r3});
  fs::remove_all(r1);
  fs::rename(r2, dir_.join("moved"));
  ASSERT_TRUE(events_.waitFor(r1, sf::kItemRemoved | sf::kItemIsDir));
  ASSERT_TRUE(events_.waitFor(r2, sf::kItemRenamed | sf::kItemIsDir));

  fs::create_directories(r1 + "/made/at/once");  // before any watch on r1 could be placed
  fs::rename(dir_.join("moved"), r2);
  fs::create_directories(r3);
  for (const auto& root : {r1, r2, r3}) EXPECT_TRUE(events_.waitFor(root, sf::kMustScanSubDirs)) << root;
  for (const auto& file : {r1 + "/made/at/once/a.txt", r2 + "/b.txt", r3 + "/c.txt"}) {
    std::ofstream(file) << "x";
    EXPECT_TRUE(events_.waitFor(file)) << file;
  }
  for (const auto& e : events_.events()) EXPECT_EQ(e.flags & sf::kRootChanged, 0u) << e.path;
}

// A root inside another is followed as the outer root's folder: moved, or
// under a renamed folder, it is reported and watched at its new place.
TEST_F(WatcherTest, ARootInsideAnotherIsFollowedWhereverItMovesInsideIt) {
  dir_.mkdir("root/Projects/work/sub");
  const std::string inner = at("Projects/work");
  start(std::nullopt, {}, {}, {root(), inner});
  fs::rename(at("Projects"), at("Projects-old"));
  ASSERT_TRUE(events_.waitFor(at("Projects-old"), sf::kMustScanSubDirs));
  write("Projects-old/work/sub/a.txt");
  ASSERT_TRUE(events_.waitFor(at("Projects-old/work/sub/a.txt"), sf::kItemCreated));
  fs::rename(at("Projects-old/work"), at("work2"));
  ASSERT_TRUE(events_.waitFor(at("work2"), sf::kMustScanSubDirs));
  write("work2/b.txt");
  write("work2/sub/c.txt");
  EXPECT_TRUE(events_.waitFor(at("work2/b.txt"), sf::kItemCreated));
  EXPECT_TRUE(events_.waitFor(at("work2/sub/c.txt"), sf::kItemCreated));
  // Nothing is reported under the inner root's old path once it moved.
  settle();
  for (const auto& e : events_.events()) {
    EXPECT_FALSE(e.path.starts_with(inner + "/")) << e.path;
  }
}

// A folder above a root outside the other roots is renamed: the root, and
// one waited for below it, no longer are where their paths lead. The root
// is reported gone, nothing at its old folder is reported, and both are
// read and watched once their paths lead to folders again.
TEST_F(WatcherTest, ARootWhoseFolderAboveIsRenamedIsReportedGoneAndWaitedFor) {
  dir_.mkdir("X/p/q/root1/sub");
  dir_.mkdir("X/p/w");
  const std::string root1 = dir_.join("X/p/q/root1"), root2 = dir_.join("X/p/w/root2");
  start(std::nullopt, {}, {}, {root(), root1, root2});
  fs::rename(dir_.join("X/p"), dir_.join("X/p.away"));
  ASSERT_TRUE(events_.waitFor(root1, sf::kItemRemoved | sf::kItemIsDir));
  dir_.write("X/p.away/q/root1/sub/stale.txt");

  dir_.write("X/p/q/root1/again.txt");
  dir_.write("X/p/w/root2/first.txt");
  for (const auto& r : {root1, root2}) EXPECT_TRUE(events_.waitFor(r, sf::kMustScanSubDirs)) << r;
  for (const auto& file : {root1 + "/later.txt", root2 + "/later.txt"}) {
    std::ofstream(file) << "x";
    EXPECT_TRUE(events_.waitFor(file, sf::kItemCreated)) << file;
  }
  EXPECT_FALSE(reportedBelow(dir_.join("X/p.away")));
  EXPECT_FALSE(events_.seen(root1 + "/sub/stale.txt"));
}

// A file as a root: each change of it is reported, as its folder would.
TEST_F(WatcherTest, ARootThatIsAFileIsReportedWhenItChanges) {
  const std::string file = dir_.join("notes.txt");
  start(std::nullopt, {}, {}, {file});
  dir_.write("notes.txt", "one");
  ASSERT_TRUE(events_.waitFor(file));
  const size_t before = events_.events().size();
  fs::remove(file);
  EXPECT_TRUE(events_.waitUntil([&] { return events_.events().size() > before; }));
  EXPECT_EQ(events_.events().back().path, file);
}

// A root that is a link to a folder (a home folder that is a link) is
// watched through it and its events name the root's path. Pointed at
// another folder, it is read whole and watched there, the folder it named
// before no longer; removed, it is reported and nothing of either is.
TEST_F(WatcherTest, ARootThatIsALinkIsWatchedThroughItAndFollowedWhenItChanges) {
  dir_.mkdir("real/sub");
  dir_.mkdir("other/sub2");
  const std::string link = dir_.join("home");
  fs::create_directory_symlink(dir_.join("real"), link);
  start(std::nullopt, {}, {}, {link, root()});

  dir_.write("real/sub/a.txt");
  ASSERT_TRUE(events_.waitFor(link + "/sub/a.txt", sf::kItemCreated));
  fs::create_directories(dir_.join("real/new/deeper"));
  ASSERT_TRUE(events_.waitFor(link + "/new", sf::kMustScanSubDirs));
  dir_.write("real/new/deeper/b.txt");
  ASSERT_TRUE(events_.waitFor(link + "/new/deeper/b.txt"));

  fs::remove(link);
  fs::create_directory_symlink(dir_.join("other"), link);
  ASSERT_TRUE(events_.waitFor(link, sf::kMustScanSubDirs));
  dir_.write("other/sub2/c.txt");
  ASSERT_TRUE(events_.waitFor(link + "/sub2/c.txt"));
  dir_.write("real/sub/unwatched.txt");
  settle("after-repoint");

  const size_t before_removal = events_.events().size();
  fs::remove(link);
  ASSERT_TRUE(events_.waitUntil([&] {
    const auto all = events_.events();
    return std::any_of(all.begin() + before_removal, all.end(), [&](const StreamEvent& e) { return e.path == link; });
  }));
  dir_.write("other/sub2/gone.txt");
  settle("after-removal");
  for (const auto& e : events_.events()) {
    EXPECT_FALSE(e.path.starts_with(dir_.join("real/")) || e.path.starts_with(dir_.join("other/"))) << e.path;
    EXPECT_NE(e.path, link + "/sub/unwatched.txt");
    EXPECT_NE(e.path, link + "/sub2/gone.txt");
  }
}

// A folder two roots reach is reported under the first root that names it,
// as the engine reads it: a link and its folder, a root that is a link
// below another root (a synced folder on another disk), and a root that is
// a link to a folder of another root, which takes that folder over.
TEST_F(WatcherTest, AFolderTwoRootsReachIsReportedUnderTheFirstThatNamesIt) {
  dir_.mkdir("real");
  dir_.mkdir("disk/sync");
  dir_.mkdir("root/docs");
  const std::string link = dir_.join("link"), sync = at("sync"), pointer = dir_.join("pointer");
  fs::create_directory_symlink(dir_.join("real"), link);
  fs::create_directory_symlink(dir_.join("disk/sync"), sync);
  fs::create_directory_symlink(at("docs"), pointer);
  start(std::nullopt, {}, {}, {link, dir_.join("real"), root(), sync, pointer});

  dir_.write("real/a.txt");
  dir_.write("disk/sync/s.txt");
  write("docs/d.txt");
  for (const auto& path : {link + "/a.txt", sync + "/s.txt", pointer + "/d.txt"}) {
    EXPECT_TRUE(events_.waitFor(path)) << path;
  }
  settle();
  for (const auto& path : {dir_.join("real/a.txt"), at("docs/d.txt")}) EXPECT_FALSE(events_.seen(path)) << path;

  // Once the first names it no more, the folder is the next root's.
  fs::remove(link);
  ASSERT_TRUE(events_.waitFor(dir_.join("real"), sf::kMustScanSubDirs));
  dir_.write("real/b.txt");
  EXPECT_TRUE(events_.waitFor(dir_.join("real/b.txt")));
}

// A root that is a link goes when a folder above the folder it names is
// renamed, not when one above another root is: its path leads elsewhere
// only in the first case.
TEST_F(WatcherTest, ALinkRootGoesWhenAFolderAboveTheFolderItNamesIsRenamed) {
  dir_.mkdir("X/p/target/sub");
  dir_.mkdir("Y/q/root1");
  const std::string link = dir_.join("lnk"), root1 = dir_.join("Y/q/root1");
  fs::create_directory_symlink(dir_.join("X/p/target"), link);
  start(std::nullopt, {}, {}, {root(), link, root1});

  fs::rename(dir_.join("Y/q"), dir_.join("Y/q.away"));
  ASSERT_TRUE(events_.waitFor(root1, sf::kItemRemoved | sf::kItemIsDir));
  dir_.write("X/p/target/sub/a.txt");
  ASSERT_TRUE(events_.waitFor(link + "/sub/a.txt", sf::kItemCreated));
  EXPECT_FALSE(events_.seen(link, sf::kItemRemoved));

  fs::rename(dir_.join("X/p"), dir_.join("X/p.away"));
  EXPECT_TRUE(events_.waitFor(link, sf::kItemRemoved | sf::kItemIsDir));
  dir_.write("X/p.away/target/sub/stale.txt");
  settle();
  EXPECT_FALSE(events_.seen(link + "/sub/stale.txt"));
}

// A root inside another whose folder an earlier root (a link) named joins
// the outer root's tree once the link goes: it is then followed under a
// renamed folder above it, as the outer root's folder.
TEST_F(WatcherTest, ARootInsideAnotherThatALinkNamedFirstIsFollowedOnceTheLinkGoes) {
  dir_.mkdir("root/Projects/work/sub");
  const std::string pointer = dir_.join("pointer"), inner = at("Projects/work");
  fs::create_directory_symlink(inner, pointer);
  start(std::nullopt, {}, {}, {root(), pointer, inner});
  write("Projects/work/a.txt");
  ASSERT_TRUE(events_.waitFor(pointer + "/a.txt", sf::kItemCreated));

  fs::remove(pointer);
  ASSERT_TRUE(events_.waitFor(inner, sf::kMustScanSubDirs));
  fs::rename(at("Projects"), at("Projects-old"));
  ASSERT_TRUE(events_.waitFor(at("Projects-old"), sf::kMustScanSubDirs));
  write("Projects-old/work/sub/b.txt");
  EXPECT_TRUE(events_.waitFor(at("Projects-old/work/sub/b.txt"), sf::kItemCreated));
}

// As an ordinary user, to whom mode 000 means no right to read (the tests
// run as root, which reads everything): a folder, or a root, that could not
// be watched at the start is watched and read whole once a chmod makes it
// readable, and so is a folder inside it still locked, once unlocked.
TEST_F(WatcherTest, FoldersUnreadableAtStartAreWatchedOnceTheyCanBeRead) {
  if (!testing::inUnprivilegedChild()) return testing::expectPassesUnprivileged();
  dir_.mkdir("root/locked/inner");
  dir_.mkdir("locked-root");
  const std::string locked = at("locked"), inner = at("locked/inner"), locked_root = dir_.join("locked-root");
  for (const auto& folder : {inner, locked, locked_root}) fs::permissions(folder, fs::perms::none);
  Unlocked unlocked{{locked, inner, locked_root}};  // also when the test fails, for the folder's removal
  start(std::nullopt, {}, {}, {root(), locked_root});

  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_TRUE(events_.waitFor(locked, sf::kMustScanSubDirs));
  write("locked/new.txt");
  EXPECT_TRUE(events_.waitFor(at("locked/new.txt")));
  fs::permissions(inner, fs::perms::owner_all);
  ASSERT_TRUE(events_.waitFor(inner, sf::kMustScanSubDirs));
  write("locked/inner/deeper.txt");
  EXPECT_TRUE(events_.waitFor(at("locked/inner/deeper.txt")));
  fs::permissions(locked_root, fs::perms::owner_all);
  ASSERT_TRUE(events_.waitFor(locked_root, sf::kMustScanSubDirs));
  dir_.write("locked-root/in-root.txt");
  EXPECT_TRUE(events_.waitFor(locked_root + "/in-root.txt"));
}

TEST_F(WatcherTest, AfterAKernelQueueOverflowFoldersMadeMeanwhileAreWatched) {
  int max_queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> max_queued;
  std::mutex mu;
  std::condition_variable cv;
  bool hold = true;
  FSEventsWatcher::Hooks hooks;
  hooks.beforeRead = [&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return !hold; });
  };
  start(std::nullopt, {}, std::move(hooks));
  write("first.txt");  // wakes the reader, which the hook now holds
  for (int i = 0; i < max_queued; ++i) {
    const std::string p = at("f" + std::to_string(i));
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Made once the kernel's queue is full: its own event is lost.
  fs::create_directories(at("made/meanwhile"));
  {
    std::lock_guard lock(mu);
    hold = false;
  }
  cv.notify_all();
  ASSERT_TRUE(events_.waitFor(root(), sf::kKernelDropped));
  write("made/meanwhile/after.txt");
  EXPECT_TRUE(events_.waitFor(at("made/meanwhile/after.txt")));
}

TEST_F(WatcherTest, NothingIsDeliveredAfterStopAndStopTwiceIsHarmless) {
  start();
  settle("before.txt");
  stop();
  stop();
  const size_t delivered = events_.batches().size();
  write("after.txt");
  // A batch that was due would have been posted after 50 ms; the queue runs
  // whatever was posted before this block.
  queue_.sync([] {});
  EXPECT_EQ(events_.batches().size(), delivered);
  EXPECT_FALSE(events_.seen(at("after.txt")));
}

TEST(WatcherOpenTest, NoRootsGiveNoStream) {
  SerialQueue queue("open-test");
  testing::StreamCollector events;
  EXPECT_FALSE(FSEventsWatcher::open(testing::streamOptions({}, queue), events.handler()).stream);
}

// Lowers the kernel's watch limit inside a user namespace of its own.
TEST(WatcherLimitTest, TheWatchLimitEndsTheWalkReportsUnwatchedTopsOnceAndTheLimit) {
  if (!testing::inNamespaceChild()) return testing::expectPassesInNamespaces({"--user", "--map-root-user"});
  if (!(std::ofstream("/proc/sys/user/max_inotify_watches") << 12)) {
    testing::skipInNamespace("max_inotify_watches cannot be lowered in a user namespace here");
    GTEST_SKIP();
  }
  ferrow::testing::TempDir dir;
  for (int i = 0; i < 20; ++i) dir.mkdir("root/d" + std::to_string(i / 10) + "/e" + std::to_string(i));
  SerialQueue queue("limit-test");
  testing::StreamCollector events;
  const std::string root = dir.join("root");
  StreamOptions options = testing::streamOptions({root}, queue);
  options.filter.rules = rules_for({root});
  options.onLimit = events.limitHandler();
  auto opened = FSEventsWatcher::open(std::move(options), events.handler());
  ASSERT_TRUE(opened.stream);
  ASSERT_TRUE(events.waitUntil([&] { return !events.limits().empty(); }));
  EXPECT_EQ(events.limits().front(), "user.max_inotify_watches = 12");
  ASSERT_TRUE(events.waitUntil([&] {
    for (const auto& e : events.events()) {
      if (e.flags & sf::kUserDropped) return true;
    }
    return false;
  }));
  // Watched folders still report; the unwatched tops were each reported once.
  dir.write("root/watched.txt");
  ASSERT_TRUE(events.waitFor(root + "/watched.txt"));
  std::map<std::string, int> dropped;
  for (const auto& e : events.events()) {
    if (e.flags & sf::kUserDropped) dropped[e.path]++;
  }
  for (const auto& [path, times] : dropped) EXPECT_EQ(times, 1) << path;
  EXPECT_EQ(events.limits().size(), 1u);
  queue.sync([&] { opened.stream->stop(); });
}

}  // namespace
}  // namespace ferrow::app
