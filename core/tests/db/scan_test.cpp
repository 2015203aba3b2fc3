#include "db/scan.h"

#include <cerrno>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "index_fixture.h"
#include "platform/os_error.h"
#include "support/fake_clock.h"
#include "support/fake_fs.h"

namespace ferrow::db {
namespace {

using testing::FakeClock;
using testing::FakeFileSystem;
namespace fs = std::filesystem;

class ScanTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    set_roots({root_});
  }
  void set_roots(std::vector<std::string> roots, exclude::Config config = {}) {
    config.roots = std::move(roots);
    rules_ = exclude::Rules(config);
  }
  ScanReport scan(const platform::FileSystem& files = platform::real_fs()) {
    auto r = scan_roots(conn(), rules_, cancel_, 100, Io{files, clock_});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : ScanReport{};
  }
  ScanReport events(const std::vector<Event>& batch, const platform::FileSystem& files = platform::real_fs()) {
    auto r = apply_events(conn(), rules_, cancel_, 100, batch, Io{files, clock_});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : ScanReport{};
  }
  bool has(const std::string& path) {
    auto paths = indexed_paths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  }
  std::optional<std::string> meta(std::string_view key) { return meta_get(conn(), key).value(); }
  int64_t state_of(const std::string& path) {
    auto [dir, name] = split_path(path);
    return scalar("SELECT content_state FROM files f JOIN dirs d ON d.id = f.dir WHERE d.path = '" + dir +
                  "' AND f.name = '" + name + "'");
  }
  std::string at(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  std::string root_ = tmp_.mkdir("tree");
  exclude::Rules rules_;
  std::atomic<bool> cancel_{false};
  FakeClock clock_;
};

// ---- full scan -------------------------------------------------------------------

TEST_F(ScanTest, OverlappingRootsAreWalkedOnce) {
  tmp_.write("tree/a/x.txt");
  tmp_.write("tree/a/b/y.txt");
  set_roots({at("a") + "/", at("a"), at("a/b")});
  ScanReport r = scan();
  EXPECT_EQ(r.counts.files, 2u);
  EXPECT_EQ(r.counts.dirs, 1u);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{at("a"), at("a/b"), at("a/b/y.txt"), at("a/x.txt")}));
  EXPECT_EQ(meta(kMetaScanGen), "1700000000");
  EXPECT_EQ(meta(kMetaLastFullScan), "1700000000");
  EXPECT_FALSE(any_statement_busy());
}

TEST_F(ScanTest, VanishedEntriesGoWithTheirEmptyFolders) {
  tmp_.write("tree/keep.txt");
  tmp_.write("tree/old.txt");
  tmp_.write("tree/dir/one");
  tmp_.write("tree/dir/sub/two");
  scan();
  fs::remove(at("old.txt"));
  fs::remove_all(at("dir"));
  ScanReport r = scan();
  EXPECT_EQ(r.counts.removed, 5u);  // old.txt, dir, dir/one, dir/sub, dir/sub/two
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("keep.txt")}));
  EXPECT_EQ(scalar("SELECT count(*) FROM dirs WHERE path LIKE '%/dir%'"), 0);
}

// A root that is no longer there (deleted, moved away, or below something
// that is now a file) loses its rows; one whose status fails otherwise
// keeps them, as a drive that stopped answering must.
TEST_F(ScanTest, AMissingRootLosesItsRowsAnUnreachableOneKeepsThem) {
  struct Case {
    int errnum;
    bool kept;
  };
  for (const Case c : {Case{ENOENT, false}, {ENOTDIR, false}, {EIO, true}, {EACCES, true}, {ELOOP, true}}) {
    SCOPED_TRACE(platform::os_error_text(c.errnum));
    FakeFileSystem files;
    files.add_file("/r/a");
    files.add_file("/gone/sub/b");
    set_roots({"/r", "/gone"});
    scan(files);
    ASSERT_TRUE(has("/gone/sub/b"));
    files.fail_lstat("/gone", c.errnum);
    ScanReport r = scan(files);
    EXPECT_EQ(r.counts.errors, 0u);
    EXPECT_EQ(has("/gone"), c.kept);
    EXPECT_EQ(has("/gone/sub/b"), c.kept);
    EXPECT_TRUE(has("/r/a"));
    if (c.kept) {
      EXPECT_EQ(r.messages, (std::vector<std::string>{"/gone: not reachable, kept as indexed"}));
      EXPECT_EQ(r.counts.removed, 0u);
    } else {
      EXPECT_TRUE(r.messages.empty());
      EXPECT_EQ(r.counts.removed, 3u);  // /gone, /gone/sub, /gone/sub/b
      EXPECT_EQ(scalar("SELECT count(*) FROM dirs WHERE path LIKE '/gone%'"), 0);
    }
  }
}

// An unplugged drive leaves its empty mount point behind; while the volume
// is offline neither a scan nor a change batch may read that as an empty
// drive.
TEST_F(ScanTest, ARootOnAnOfflineVolumeIsKeptAsIndexedAndItsEventsAreIgnored) {
  const std::string drive = tmp_.mkdir("mnt/usb");
  tmp_.write("mnt/usb/photo.jpg");
  set_roots({root_, drive});
  scan();
  ASSERT_TRUE(has(drive + "/photo.jpg"));
  fs::remove(drive + "/photo.jpg");
  const std::vector<std::string> offline = {tmp_.join("mnt")};
  auto full = scan_roots(conn(), rules_, cancel_, 100, Io{platform::real_fs(), clock_}, offline);
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->messages, (std::vector<std::string>{drive + ": not reachable, kept as indexed"}));
  EXPECT_TRUE(has(drive + "/photo.jpg"));
  auto batch = apply_events(conn(), rules_, cancel_, 100, {{drive, true}, {drive + "/photo.jpg", false}},
                            Io{platform::real_fs(), clock_}, offline);
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_EQ(batch->counts.removed, 0u);
  EXPECT_TRUE(has(drive + "/photo.jpg"));
  // Online again, the next scan brings it in line.
  scan();
  EXPECT_FALSE(has(drive + "/photo.jpg"));
}

TEST_F(ScanTest, RootThatIsNoLongerAFolder) {
  tmp_.write("tree/r/inner.txt");
  set_roots({at("r")});
  scan();
  fs::remove_all(at("r"));
  tmp_.write("tree/target.txt");
  fs::create_symlink(at("target.txt"), at("r"));
  ScanReport r = scan();
  EXPECT_EQ(r.counts.files + r.counts.dirs, 0u);
  EXPECT_EQ(r.counts.removed, 1u);
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{at("r")}));
}

TEST_F(ScanTest, RootRefusingItsListingLosesItsRows) {
  FakeFileSystem files;
  files.add_file("/r/a");
  set_roots({"/r"});
  scan(files);
  files.fail_list("/r", EACCES);
  ScanReport r = scan(files);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.counts.removed, 1u);
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{"/r"}));
}

TEST_F(ScanTest, GenerationFollowsTheClockAndTheLastOneUsed) {
  struct Case {
    std::optional<std::string> stored;
    int64_t generation;
  };
  for (const Case& c : {Case{"41", 1'700'000'000}, Case{"1800000000", 1'800'000'001}, Case{"+1800000000", 1'800'000'001},
                        Case{"abc", 1'700'000'000}, Case{" 1800000000", 1'700'000'000}, Case{std::nullopt, 1'700'000'000},
                        Case{"9223372036854775807", INT64_MAX}}) {
    exec("DELETE FROM meta WHERE key = 'scan_gen'");
    if (c.stored) {
      ASSERT_TRUE(meta_set(conn(), kMetaScanGen, *c.stored));
    }
    EXPECT_EQ(next_generation(conn(), clock_).value(), c.generation) << c.stored.value_or("(none)");
    EXPECT_EQ(meta(kMetaScanGen), std::to_string(c.generation));
  }
}

TEST_F(ScanTest, CancelledScanKeepsRowsAndTheLastScanTime) {
  tmp_.write("tree/a.txt");
  tmp_.write("tree/b.txt");
  scan();
  fs::remove(at("a.txt"));
  clock_.set_system_secs(1'700'000'100);
  cancel_ = true;
  ScanReport r = scan();
  EXPECT_TRUE(r.counts.cancelled);
  EXPECT_EQ(r.counts.removed, 0u);
  EXPECT_EQ(meta(kMetaScanGen), "1700000100");
  EXPECT_EQ(meta(kMetaLastFullScan), "1700000000");
  EXPECT_TRUE(has(at("a.txt")));
}

// The lookup indexes are not kept current while a first scan fills an empty
// index; every scan ends by building whichever are missing, a cancelled one
// too (a pause cancels), or searches would stay slow.
TEST_F(ScanTest, LookupIndexesAreBuiltWhenAScanEnds) {
  auto lookup_indexes = [&] {
    return scalar(
        "SELECT count(*) FROM sqlite_schema "
        "WHERE name IN ('files_name', 'files_ino', 'files_name_covering', 'files_recent')");
  };
  tmp_.write("tree/a.txt");
  cancel_ = true;
  scan();
  EXPECT_EQ(lookup_indexes(), 4);
  cancel_ = false;
  exec("DROP INDEX files_recent");
  tmp_.write("tree/b.txt");
  scan();
  EXPECT_EQ(lookup_indexes(), 4);
  EXPECT_EQ(scalar("SELECT count(*) FROM files INDEXED BY files_name_covering WHERE name >= ''"), 3);
  EXPECT_EQ(scalar("PRAGMA temp_store"), 2);  // the builds sort through files; the connection keeps memory
  EXPECT_EQ(scalar("PRAGMA wal_autocheckpoint"), 1000);  // spaced out during the scan only
}

// A first scan that failed (its disk full) leaves rows but could not build
// the lookup indexes. The next scan looks every new entry up by inode; it
// builds them before it walks, not after, or each lookup would read the
// whole table.
TEST_F(ScanTest, ScanOfAnIndexWithRowsBuildsMissingLookupIndexesBeforeWalking) {
  tmp_.write("tree/a.txt");
  scan();
  exec("DROP INDEX files_ino; DROP INDEX files_name; DROP INDEX files_recent");
  tmp_.write("tree/b.txt");
  class AtWalk : public platform::FileSystem {
   public:
    explicit AtWalk(std::function<void()> hook) : hook_(std::move(hook)) {}
    platform::OsResult<platform::FileStatus> lstat(const std::string& p) const override {
      return platform::real_fs().lstat(p);
    }
    platform::OsResult<platform::FileStatus> stat(const std::string& p) const override {
      return platform::real_fs().stat(p);
    }
    platform::OsResult<std::vector<std::string>> list_dir(const std::string& p) const override {
      return platform::real_fs().list_dir(p);
    }
    platform::OsResult<std::unique_ptr<platform::OpenDir>> open_dir(const std::string& p) const override {
      hook_();
      return platform::real_fs().open_dir(p);
    }

   private:
    std::function<void()> hook_;
  };
  std::vector<std::string> at_walk;
  AtWalk files([&] { at_walk = column("SELECT name FROM sqlite_schema WHERE name IN ('files_ino', 'files_name')"); });
  scan(files);
  std::sort(at_walk.begin(), at_walk.end());
  EXPECT_EQ(at_walk, (std::vector<std::string>{"files_ino", "files_name"}));
  EXPECT_TRUE(has(at("b.txt")));
}

// A first scan looks for no moved entries (their index is built after it):
// both names of a hard link are stored, and the next scan finds a rename.
TEST_F(ScanTest, FirstScanStoresHardLinksAndTheNextFindsMoves) {
  tmp_.write("tree/a.txt", "x");
  fs::create_hard_link(at("a.txt"), at("b.txt"));
  tmp_.write("tree/c.txt", "y");
  scan();
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("a.txt"), at("b.txt"), at("c.txt")}));
  const int64_t id = scalar("SELECT id FROM files WHERE name = 'c.txt'");
  fs::rename(at("c.txt"), at("d.txt"));
  ScanReport r = scan();
  EXPECT_EQ(r.counts.renamed, 1u);
  EXPECT_EQ(scalar("SELECT id FROM files WHERE name = 'd.txt'"), id);
}

TEST_F(ScanTest, ScanCancelledBeforeItStartsStoresNothing) {
  tmp_.write("tree/a.txt");
  cancel_ = true;
  ScanReport r = scan();
  EXPECT_TRUE(r.counts.cancelled);
  EXPECT_EQ(scalar("SELECT count(*) FROM files"), 0);
  EXPECT_FALSE(meta(kMetaLastFullScan));
}

TEST_F(ScanTest, NoRootsEmptiesTheIndex) {
  tmp_.write("tree/a/b.txt");
  scan();
  set_roots({});
  ScanReport r = scan();
  EXPECT_EQ(r.counts.removed, 3u);
  EXPECT_EQ(scalar("SELECT count(*) FROM files"), 0);
  EXPECT_EQ(scalar("SELECT count(*) FROM dirs"), 0);
  EXPECT_TRUE(meta(kMetaLastFullScan));
}

TEST_F(ScanTest, NewlyExcludedAndUnconfiguredRowsGo) {
  tmp_.write("tree/a/keep.txt");
  tmp_.write("tree/a/junk/x.txt");
  tmp_.write("other/y.txt");
  set_roots({at("a"), tmp_.join("other")});
  scan();
  exclude::Config config;
  config.exclude_paths = {at("a/junk")};
  set_roots({at("a")}, config);
  ScanReport r = scan();
  EXPECT_EQ(r.counts.removed, 4u);  // junk, junk/x.txt, other, other/y.txt
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{at("a"), at("a/keep.txt")}));
  EXPECT_EQ(scalar("SELECT count(*) FROM dirs WHERE path LIKE '%junk%' OR path LIKE '%other%'"), 0);
}

TEST_F(ScanTest, RootNotReadToTheEndIsKept) {
  FakeFileSystem files;
  files.add_file("/r1/a");
  files.add_file("/r1/sub/b");
  files.add_file("/r2/c");
  files.add_file("/r2/d");
  set_roots({"/r1", "/r2"});
  scan(files);
  files.remove("/r1/a");
  files.remove("/r2/d");
  files.fail_list("/r1/sub", ETIMEDOUT);
  ScanReport r = scan(files);
  EXPECT_EQ(r.messages,
            (std::vector<std::string>{
                "/r1/sub: " + platform::os_error_text(ETIMEDOUT) + ": the drive stopped answering, scan stopped",
                "/r1: not read to the end, kept as indexed"}));
  EXPECT_EQ(r.counts.errors, 1u);
  EXPECT_EQ(r.counts.removed, 1u);  // /r2/d; the next root was scanned as usual
  EXPECT_TRUE(has("/r1/a"));
  EXPECT_TRUE(has("/r1/sub/b"));
  files.clear_failures("/r1/sub");
  ScanReport healed = scan(files);
  EXPECT_TRUE(healed.messages.empty());
  EXPECT_EQ(healed.counts.removed, 1u);
  EXPECT_FALSE(has("/r1/a"));
}

// A root holding a NUL byte would name the folder before it, and so would
// every path the walk builds below it.
TEST_F(ScanTest, RootsThatAreNotAbsoluteOrHoldNulNameNothing) {
  tmp_.write("tree/a.txt");
  const std::string with_nul = tmp_.mkdir("empty") + std::string("\0junk", 5);
  set_roots({"relative/dir", with_nul, root_});
  ScanReport r = scan();
  EXPECT_EQ(r.messages, (std::vector<std::string>{"relative/dir: not reachable, kept as indexed",
                                                  with_nul + ": not reachable, kept as indexed"}));
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("a.txt")}));
}

// A root written with a trailing "/" inside a default-excluded folder is
// indexed, stays indexed, and is reached from an outer root as well.
TEST_F(ScanTest, RootInsideADefaultExcludedFolder) {
  std::string home = tmp_.mkdir("home");
  testing::ScopedEnv env("HOME", home.c_str());
  tmp_.write("home/notes.txt");
  tmp_.write("home/.local/share/Trash/info/c.trashinfo");
  tmp_.write("home/.local/share/Trash/files/kept/doc.txt");
  const std::string doc = home + "/.local/share/Trash/files/kept/doc.txt";
  for (const auto& roots : {std::vector<std::string>{"~/.local/share/Trash/files/"},
                            std::vector<std::string>{"~", "~/.local/share/Trash/files/"}}) {
    exec("DELETE FROM files");
    set_roots(roots);
    ScanReport first = scan();
    EXPECT_TRUE(has(doc)) << roots.size();
    EXPECT_FALSE(has(home + "/.local/share/Trash/info/c.trashinfo"));
    EXPECT_FALSE(has(home + "/.local/share/Trash"));
    EXPECT_EQ(has(home + "/notes.txt"), roots.size() == 2);
    ScanReport second = scan();
    EXPECT_EQ(second.counts.removed, 0u) << roots.size();
    EXPECT_TRUE(has(doc));
    ScanReport batch = events({{home + "/.local/share/Trash/files/kept", true}});
    EXPECT_EQ(batch.counts.removed, 0u);
    EXPECT_TRUE(has(doc));
  }
}

// A root below a folder that another root's rules leave out (hidden, an
// excluded name, a package, a cache-tagged folder) is indexed as a root: its
// own row and everything in it under the usual rules, and nothing else of the
// folders on the way. Change batches judge its paths from it.
TEST_F(ScanTest, RootBelowAFolderTheOuterRootLeavesOut) {
  struct Case {
    const char* nested;          // the second root, below root_
    std::vector<std::string> files;  // created below root_
    std::vector<std::string> indexed;  // root_-relative, besides the root's own row
  };
  const std::vector<Case> cases = {
      {".config",
       {".config/app/settings.ini", ".config/.secret", ".other/x"},
       {".config", ".config/app", ".config/app/settings.ini"}},
      {"node_modules/pkg",
       {"node_modules/pkg/index.js", "node_modules/other/y.js", "node_modules/pkg/node_modules/dep.js"},
       {"node_modules/pkg", "node_modules/pkg/index.js"}},
      {"Tool.app/Contents/Resources",
       {"Tool.app/Contents/Info.plist", "Tool.app/Contents/Resources/help.txt"},
       {"Tool.app", "Tool.app/Contents/Resources", "Tool.app/Contents/Resources/help.txt"}},
      {"build/keep/.hidden",
       {"build/CACHEDIR.TAG", "build/obj.o", "build/keep/a.txt", "build/keep/.hidden/b.txt"},
       {"build", "build/keep/.hidden", "build/keep/.hidden/b.txt"}},
      {"Photos.photoslibrary", {"Photos.photoslibrary/db/x.txt"},
       {"Photos.photoslibrary", "Photos.photoslibrary/db", "Photos.photoslibrary/db/x.txt"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_);
    exec("DELETE FROM files; DELETE FROM dirs;");
    for (const auto& f : c.files) tmp_.write("tree/" + f);
    set_roots({root_, at(c.nested)});
    auto expected = [&](std::vector<std::string> rel) {
      std::vector<std::string> out{root_};
      for (const auto& r : rel) out.push_back(at(r));
      std::sort(out.begin(), out.end());
      return out;
    };
    scan();
    EXPECT_EQ(indexed_paths(), expected(c.indexed)) << c.nested;
    EXPECT_EQ(scan().counts.removed, 0u) << c.nested;
    EXPECT_EQ(events({{root_, true}}).counts.removed, 0u) << c.nested;

    const std::string nested(c.nested);
    tmp_.write("tree/" + nested + "/new/added.txt");
    events({{at(nested) + "/new", false}});
    std::vector<std::string> more = c.indexed;
    more.insert(more.end(), {nested + "/new", nested + "/new/added.txt"});
    EXPECT_EQ(indexed_paths(), expected(more)) << c.nested;
    tmp_.write("tree/" + nested + "/later.txt");
    EXPECT_EQ(events({{at(nested), true}}).counts.removed, 0u) << c.nested;
    EXPECT_TRUE(has(at(nested + "/later.txt"))) << c.nested;
  }
}

// ---- roots that are links --------------------------------------------------------

// A root that is a link to a folder (a home folder that is a link, a synced
// folder on another disk) is read under its own path, links inside it are
// not followed, and a root whose link points elsewhere later is read again
// from what it names now, by a full scan or by an event on the root.
TEST_F(ScanTest, ARootThatIsALinkToAFolderIsReadUnderItsOwnPath) {
  for (const bool by_event : {false, true}) {
    SCOPED_TRACE(by_event ? "repointed, then an event on the root" : "repointed, then a full scan");
    fs::remove_all(tmp_.join("real"));
    fs::remove_all(tmp_.join("other"));
    fs::remove(tmp_.join("home"));
    exec("DELETE FROM files; DELETE FROM dirs;");
    tmp_.write("real/docs/a.txt");
    tmp_.write("elsewhere/not-followed.txt");
    fs::create_directory_symlink(tmp_.join("elsewhere"), tmp_.join("real/inner-link"));
    tmp_.write("other/b.txt");
    const std::string home = tmp_.join("home");
    fs::create_directory_symlink(tmp_.join("real"), home);
    set_roots({home});

    scan();
    EXPECT_EQ(indexed_paths(),
              (std::vector<std::string>{home, home + "/docs", home + "/docs/a.txt", home + "/inner-link"}));
    EXPECT_EQ(scalar("SELECT is_dir FROM files WHERE name = 'home'"), 1);
    EXPECT_EQ(scalar("SELECT is_dir FROM files WHERE name = 'inner-link'"), 0);
    ScanReport again = scan();
    EXPECT_EQ(again.counts.upserted + again.counts.removed, 0u);
    tmp_.write("real/docs/new.txt");
    events({{home + "/docs/new.txt", false}});
    EXPECT_TRUE(has(home + "/docs/new.txt"));
    EXPECT_EQ(events({{home, true}}).counts.removed, 0u);

    fs::remove(home);
    fs::create_directory_symlink(tmp_.join("other"), home);
    if (by_event) {
      events({{home, true}});
    } else {
      scan();
    }
    EXPECT_EQ(indexed_paths(), (std::vector<std::string>{home, home + "/b.txt"}));
  }
}

// Through a link the same holds of the folder it names: one that fails (a
// drive that stopped answering) keeps the root's rows; one that is gone
// leaves the link, stored as what it is.
TEST_F(ScanTest, ARootLinkWhoseFolderFailsKeepsItsRowsOneWhoseFolderIsGoneLosesThem) {
  for (const int errnum : {EIO, EACCES, ENOENT}) {
    SCOPED_TRACE(platform::os_error_text(errnum));
    exec("DELETE FROM files; DELETE FROM dirs;");
    FakeFileSystem files;
    files.add_file("/disk/sync/sub/b");
    files.add_symlink("/home/sync", "/disk/sync");
    set_roots({"/home/sync"});
    scan(files);
    ASSERT_TRUE(has("/home/sync/sub/b"));
    files.fail_lstat("/disk/sync", errnum);
    ScanReport r = scan(files);
    const bool kept = errnum != ENOENT;
    EXPECT_EQ(has("/home/sync/sub/b"), kept);
    EXPECT_EQ(r.messages.size(), kept ? 1u : 0u);
    EXPECT_EQ(scalar("SELECT is_dir FROM files WHERE name = 'sync'"), kept ? 1 : 0);
  }
}

// Two roots naming one folder (a link and its target) list each entry once,
// under the root configured first; what an older index stored under the
// other goes, and events under it are not read.
TEST_F(ScanTest, RootsNamingOneFolderListItOnce) {
  tmp_.write("real/a.txt");
  const std::string real = tmp_.join("real"), link = tmp_.join("link");
  fs::create_directory_symlink(real, link);
  for (const auto& [first, second] : {std::pair{link, real}, std::pair{real, link}}) {
    SCOPED_TRACE(first);
    exec("DELETE FROM files; DELETE FROM dirs;");
    set_roots({second});
    scan();
    ASSERT_TRUE(has(second + "/a.txt"));
    set_roots({first, second});
    scan();
    EXPECT_EQ(indexed_paths(), (std::vector<std::string>{first, first + "/a.txt"}));
    tmp_.write("real/b.txt");
    events({{second + "/b.txt", false}, {second, true}});
    EXPECT_FALSE(has(second + "/b.txt"));
    events({{first + "/b.txt", false}});
    EXPECT_EQ(indexed_paths(), (std::vector<std::string>{first, first + "/a.txt", first + "/b.txt"}));
    fs::remove(tmp_.join("real/b.txt"));
  }
}

// A root that is a link below another root (a synced folder on another disk
// added inside the home folder) is read through its link; a root that is a
// link to a folder of another root takes that folder over, which the other
// root's walk then stores but does not enter. Each entry is stored once, and
// a second scan finds nothing changed.
TEST_F(ScanTest, RootLinksInsideOrIntoAnotherRootStoreEachEntryOnce) {
  tmp_.write("tree/docs/a.txt");
  tmp_.write("disk/sync/s.txt");
  tmp_.write("disk/plain/p.txt");
  fs::create_directory_symlink(tmp_.join("disk/sync"), at("sync"));
  fs::create_directory_symlink(tmp_.join("disk/plain"), at("plain"));
  fs::create_directory_symlink(at("docs"), tmp_.join("pointer"));
  set_roots({root_, at("sync"), tmp_.join("pointer")});
  for (int pass = 0; pass < 2; ++pass) {
    ScanReport r = scan();
    EXPECT_EQ(indexed_paths(), (std::vector<std::string>{tmp_.join("pointer"), tmp_.join("pointer/a.txt"), root_,
                                                        at("docs"), at("plain"), at("sync"), at("sync/s.txt")}));
    if (pass == 1) {
      EXPECT_EQ(r.counts.upserted + r.counts.removed + r.counts.renamed, 0u);
    }
  }
  tmp_.write("disk/sync/t.txt");
  events({{at("sync"), false}});
  EXPECT_TRUE(has(at("sync/t.txt")));
  events({{at("docs"), true}});
  EXPECT_FALSE(has(at("docs/a.txt")));
}

// A file whose text could not be read (skipped for its permissions, or
// failed) is pending again when an event names it, though its size and time
// are unchanged: the event may be the change of permissions that made it
// readable. Nothing else changes state.
TEST_F(ScanTest, AnEventNamingAFileWhoseTextWasNotReadMakesItPendingAgain) {
  struct Case {
    const char* name;
    int64_t before;
    bool named;  // by the event, or only met by the walk of its folder
    int64_t after;
  };
  const Case cases[] = {
      {"skipped.txt", 2, true, 0}, {"failed.pdf", 3, true, 0},      {"indexed.txt", 1, true, 1},
      {"photo.jpg", 2, true, 2},   {"too-large.txt", 5, true, 5},   {"walked.txt", 2, false, 2},
  };
  for (const Case& c : cases) tmp_.write(std::string("tree/") + c.name, "x");
  scan();
  std::vector<Event> batch{{root_, false}};
  for (const Case& c : cases) {
    exec("UPDATE files SET content_state = " + std::to_string(c.before) + " WHERE name = '" + c.name + "'");
    if (c.named) batch.push_back({at(c.name), false});
  }
  events(batch);
  for (const Case& c : cases) EXPECT_EQ(state_of(at(c.name)), c.after) << c.name;
}

// ---- change batches ----------------------------------------------------------------

TEST_F(ScanTest, EventOutsideEveryRootChangesNothing) {
  tmp_.write("elsewhere/x.txt");
  ScanReport r = events({{tmp_.join("elsewhere/x.txt"), true}, {tmp_.join("elsewhere"), false}});
  EXPECT_EQ(r.counts, (ScanCounts{.ms = r.counts.ms}));
  EXPECT_EQ(scalar("SELECT count(*) FROM files"), 0);
  EXPECT_FALSE(meta(kMetaScanGen));
}

TEST_F(ScanTest, NonRecursiveEventReadsDirectChildren) {
  tmp_.write("tree/a/b/old/x.txt");
  scan();
  // Keep the folders' modification times, or the count depends on whether a
  // second boundary passed since the scan (the event's own folder is stored
  // too).
  const auto b_mtime = fs::last_write_time(at("a/b"));
  const auto old_mtime = fs::last_write_time(at("a/b/old"));
  tmp_.write("tree/a/b/new.txt");
  tmp_.write("tree/a/b/old/added.txt");
  fs::last_write_time(at("a/b"), b_mtime);
  fs::last_write_time(at("a/b/old"), old_mtime);
  // The second event names the same folder and is not used.
  ScanReport r = events({{at("a/b") + "/", false}, {at("a/b"), true}});
  EXPECT_TRUE(has(at("a/b/new.txt")));
  EXPECT_FALSE(has(at("a/b/old/added.txt")));
  EXPECT_EQ(r.counts.upserted, 1u);
  events({{at("a/b"), true}});
  EXPECT_TRUE(has(at("a/b/old/added.txt")));
}

TEST_F(ScanTest, EventsInsideExcludedNamesAndPackages) {
  tmp_.write("tree/node_modules/pkg/index.js");
  tmp_.write("tree/App.app/Contents/Info.plist");
  tmp_.write("tree/top.txt");
  ScanReport r = events({{at("node_modules/pkg/index.js"), false}, {at("App.app/Contents/Info.plist"), true}});
  // node_modules sends the batch to the root, read non-recursively.
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("App.app"), at("top.txt")}));
  EXPECT_EQ(r.counts.upserted, 3u);
}

TEST_F(ScanTest, EventOnADeletedFolderRemovesItsSubtree) {
  tmp_.write("tree/d/a.txt");
  tmp_.write("tree/d/e/b.txt");
  tmp_.write("tree/keep.txt");
  scan();
  fs::remove_all(at("d"));
  ScanReport r = events({{at("d/e/b.txt"), false}, {at("d"), false}});
  EXPECT_EQ(r.counts.removed, 4u);
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("keep.txt")}));
  EXPECT_EQ(scalar("SELECT count(*) FROM dirs WHERE path LIKE '%/d%'"), 0);
}

TEST_F(ScanTest, SweepsAfterNonRecursiveAndRecursiveEvents) {
  tmp_.write("tree/d/gone.txt");
  tmp_.write("tree/d/later.log");
  tmp_.write("tree/d/sub/also.log");
  scan();
  fs::remove(at("d/gone.txt"));
  exclude::Config config;
  config.exclude_extensions = {"log"};
  set_roots({root_}, config);
  ScanReport flat = events({{at("d"), false}});
  EXPECT_EQ(flat.counts.removed, 1u);
  EXPECT_TRUE(has(at("d/later.log")));  // still there, only no longer seen
  ScanReport deep = events({{at("d"), true}});
  EXPECT_EQ(deep.counts.removed, 2u);
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("d"), at("d/sub")}));
}

TEST_F(ScanTest, EventsMeetTheWalkersExclusions) {
  exclude::Config config;
  config.exclude_extensions = {"tmp"};
  set_roots({root_}, config);
  tmp_.write("tree/build/CACHEDIR.TAG");
  tmp_.write("tree/build/out/obj.o");
  tmp_.write("tree/work/file.tmp");
  tmp_.write("tree/work/real.txt");
  tmp_.mkdir("tree/dir.tmp");
  ScanReport r = events({{at("build/out/obj.o"), false},
                         {at("work/file.tmp"), false},
                         {at("dir.tmp"), false},
                         {at("build"), true}});
  // The excluded file sends its event to its folder.
  EXPECT_EQ(indexed_paths(),
            (std::vector<std::string>{at("build"), at("dir.tmp"), at("work"), at("work/real.txt")}));
  EXPECT_EQ(r.counts.upserted, 4u);
}

TEST_F(ScanTest, EventPathsOutOfNormalFormAreDropped) {
  tmp_.write("tree/x/a.txt");
  tmp_.write("outside/b.txt");
  for (const std::string& path :
       {std::string("tree/x"), std::string(""), at("./x"), at("x/."), at("../outside"), at("x/..") + "/..",
        at("x") + std::string("\0/a.txt", 7)}) {
    ScanReport r = events({{path, true}});
    EXPECT_EQ(r.counts.upserted + r.counts.removed + r.counts.files + r.counts.dirs, 0u) << path;
    EXPECT_EQ(scalar("SELECT count(*) FROM files"), 0) << path;
  }
  events({{at("x") + "//", true}});
  EXPECT_TRUE(has(at("x/a.txt")));
}

// Repeated "/" name the same path as one; the change is kept.
TEST_F(ScanTest, EventPathsWithRepeatedSlashesAreReadAsOne) {
  tmp_.write("tree/x/a.txt");
  tmp_.write("tree/y/b.txt");
  scan();
  auto x_mtime = fs::last_write_time(at("x"));
  tmp_.write("tree/x/new.txt");
  fs::last_write_time(at("x"), x_mtime);
  fs::remove_all(at("y"));
  std::string doubled = "/" + root_ + "//x/";
  ScanReport r = events({{doubled, false}, {root_ + "//y///", false}});
  EXPECT_EQ(r.counts.upserted, 1u);
  EXPECT_EQ(r.counts.removed, 2u);
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("x"), at("x/a.txt"), at("x/new.txt")}));
}

TEST_F(ScanTest, TwoBatchesInOneSecondDoNotShareAGeneration) {
  tmp_.write("tree/d/a.txt");
  tmp_.write("tree/d/b.txt");
  events({{at("d"), true}});
  fs::remove(at("d/a.txt"));
  ScanReport second = events({{at("d"), true}});  // same second on the clock
  EXPECT_EQ(second.counts.removed, 1u);
  EXPECT_FALSE(has(at("d/a.txt")));
  const std::string after_batches = meta(kMetaScanGen).value();
  EXPECT_EQ(after_batches, "1700000001");

  // The last generation survives a reopen, and full scans take later ones.
  conn_.reset();
  conn_.emplace(open(tmp_.join("index.sqlite")).value());
  fs::remove(at("d/b.txt"));
  ScanReport third = events({{at("d"), true}});
  EXPECT_EQ(third.counts.removed, 1u);
  scan();
  EXPECT_EQ(meta(kMetaScanGen), "1700000003");
}

TEST_F(ScanTest, RenameSeenThroughEventsKeepsTheRow) {
  tmp_.write("tree/d/report.txt", "x");
  scan();
  exec("UPDATE files SET content_state = 1 WHERE name = 'report.txt'");
  fs::rename(at("d/report.txt"), at("d/final.txt"));
  ScanReport r = events({{at("d/report.txt"), false}, {at("d/final.txt"), false}});
  EXPECT_EQ(r.counts.renamed, 1u);
  EXPECT_EQ(r.counts.removed, 0u);
  EXPECT_EQ(state_of(at("d/final.txt")), kIndexed);
  EXPECT_FALSE(has(at("d/report.txt")));
  EXPECT_FALSE(any_statement_busy());
}

// The app reports both folders of a move, in any order; the row, its state
// and its stored text follow the file whichever folder sorts first.
TEST_F(ScanTest, MoveBetweenTwoFoldersOfOneBatchKeepsTheRow) {
  for (const auto& [from, to] : {std::pair{"a_from", "b_to"}, std::pair{"b_from", "a_to"}}) {
    fs::remove_all(root_);
    exec("DELETE FROM files; DELETE FROM dirs;");
    tmp_.write("tree/" + std::string(from) + "/report.txt", "text");
    tmp_.mkdir("tree/" + std::string(to));
    scan();
    const int64_t id = scalar("SELECT id FROM files WHERE name = 'report.txt'");
    exec("UPDATE files SET content_state = 1 WHERE id = " + std::to_string(id));
    exec("INSERT INTO texts(id, z) VALUES (" + std::to_string(id) + ", x'00')");
    fs::rename(at(from) + "/report.txt", at(to) + "/report.txt");
    ScanReport r = events({{at(from), false}, {at(to), false}});
    EXPECT_EQ(r.counts.renamed, 1u) << from;
    EXPECT_EQ(r.counts.removed, 0u) << from;
    EXPECT_EQ(scalar("SELECT id FROM files WHERE name = 'report.txt'"), id) << from;
    EXPECT_EQ(state_of(at(to) + "/report.txt"), kIndexed) << from;
    EXPECT_EQ(scalar("SELECT count(*) FROM texts WHERE id = " + std::to_string(id)), 1) << from;
  }
}

TEST_F(ScanTest, StoppedOrCancelledBatchesDeleteNothingButRemovals) {
  FakeFileSystem files;
  files.add_file("/r/a/old");
  files.add_file("/r/a/sub/x");
  files.add_file("/r/b/old");
  files.add_file("/r/gone/x");
  set_roots({"/r"});
  scan(files);
  files.remove("/r/a/old");
  files.remove("/r/b/old");
  files.remove("/r/gone");
  files.fail_list("/r/a/sub", EIO);
  ScanReport stopped = events({{"/r/b", true}, {"/r/gone", true}, {"/r/a", true}}, files);
  EXPECT_EQ(stopped.counts.removed, 2u);  // /r/gone and /r/gone/x only
  EXPECT_TRUE(has("/r/a/old"));
  EXPECT_TRUE(has("/r/b/old"));
  EXPECT_EQ(stopped.messages.size(), 1u);

  files.clear_failures("/r/a/sub");
  cancel_ = true;
  files.remove("/r/a");
  ScanReport cancelled = events({{"/r/b", true}, {"/r/a", true}}, files);
  EXPECT_TRUE(cancelled.counts.cancelled);
  EXPECT_TRUE(has("/r/b/old"));
  EXPECT_FALSE(has("/r/a/old"));  // removals still run
}

// A folder turned into a file, and a file turned into a folder, whichever
// pass sees them: the old entry goes with everything below it and the new one
// is stored with its kind, a new folder entered even by a flat re-read.
TEST_F(ScanTest, PathsThatChangeKindAreStoredAsNew) {
  const std::vector<std::pair<const char*, std::function<ScanReport()>>> passes = {
      {"full scan", [&] { return scan(); }},
      {"recursive event on the root", [&] { return events({{root_, true}}); }},
      {"flat event on the root", [&] { return events({{root_, false}}); }},
      {"flat events on the paths", [&] { return events({{at("bar"), false}, {at("foo"), false}}); }},
  };
  for (const auto& [name, pass] : passes) {
    fs::remove_all(root_);
    exec("DELETE FROM files; DELETE FROM dirs;");
    tmp_.write("tree/bar/child.txt");
    tmp_.write("tree/foo", "file");
    scan();
    fs::remove_all(at("bar"));
    tmp_.write("tree/bar", "ten bytes!");
    fs::remove(at("foo"));
    tmp_.write("tree/foo/inner.txt");
    EXPECT_EQ(pass().counts.removed, 1u) << name;  // bar/child.txt
    EXPECT_EQ(column("SELECT name || ' ' || is_dir || ' ' || size FROM files WHERE name IN ('bar', 'foo') ORDER BY name"),
              (std::vector<std::string>{"bar 0 10", "foo 1 0"}))
        << name;
    EXPECT_FALSE(has(at("bar/child.txt"))) << name;
    EXPECT_EQ(scalar("SELECT count(*) FROM names WHERE names MATCH 'child'"), 0) << name;
    EXPECT_EQ(scalar("SELECT count(*) FROM dirs WHERE path = '" + at("bar") + "'"), 0) << name;
    EXPECT_TRUE(has(at("foo/inner.txt"))) << name;
  }
}

// ---- another connection ----------------------------------------------------------

// Another connection takes the write lock of the log for a moment now and
// then (a reader does, when it meets the log's header half written). Every
// transaction of a scan or batch takes the lock as it begins, so it waits
// for it as a single statement does; one that read before it wrote was
// refused at once with "database is locked".
TEST_F(ScanTest, TransactionsWaitForAWriteLockHeldForAMoment) {
  tmp_.write("tree/a/x.txt");
  tmp_.write("tree/b.txt");
  scan();
  auto other = open(tmp_.join("index.sqlite"));
  ASSERT_TRUE(other);
  // Whenever this connection begins a transaction the other holds the lock,
  // and lets go of it once this one waits.
  struct Holder {
    Connection* other;
    int waits = 0;
  } holder{&*other};
  sqlite3_trace_v2(
      conn().handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* self, void*, void* sql) {
        if (std::string_view(static_cast<const char*>(sql)).starts_with("BEGIN")) {
          (void)static_cast<Holder*>(self)->other->exec("BEGIN IMMEDIATE");
        }
        return 0;
      },
      &holder);
  sqlite3_busy_handler(
      conn().handle(),
      [](void* self, int) {
        auto* h = static_cast<Holder*>(self);
        ++h->waits;
        return h->other->in_transaction() && h->other->exec("COMMIT") ? 1 : 0;
      },
      &holder);

  tmp_.write("tree/a/y.txt");
  auto batch = apply_events(conn(), rules_, cancel_, 100, {{at("a"), false}}, Io{platform::real_fs(), clock_});
  EXPECT_TRUE(batch) << batch.error();
  EXPECT_TRUE(has(at("a/y.txt")));
  tmp_.write("tree/c.txt");
  auto full = scan_roots(conn(), rules_, cancel_, 100, Io{platform::real_fs(), clock_});
  EXPECT_TRUE(full) << full.error();
  EXPECT_TRUE(has(at("c.txt")));
  EXPECT_GT(holder.waits, 0);
  EXPECT_FALSE(other->in_transaction());
}

// ---- removal -----------------------------------------------------------------------

TEST_F(ScanTest, RemoveSubtreeMatchesNamesExactly) {
  tmp_.write("tree/a/x.txt");
  tmp_.write("tree/A/y.txt");
  tmp_.write("tree/ab.txt");
  scan();
  auto n = remove_subtree(conn(), at("a"));
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{root_, at("A"), at("A/y.txt"), at("ab.txt")}));
  EXPECT_EQ(scalar("SELECT count(*) FROM dirs WHERE path = '" + at("a") + "'"), 0);
  EXPECT_FALSE(any_statement_busy());
}

// ---- event lists ----------------------------------------------------------------------

TEST(Events, ReadFromText) {
  struct Case {
    const char* text;
    std::optional<std::vector<Event>> events;
  };
  using V = std::vector<Event>;
  const Case cases[] = {
      {"[]", V{}},
      {" \t\r\n[{\"path\":\"/a/b/\"}] \n", V{{"/a/b/", false}}},
      {R"([{"path":"/a","recursive":true,"other":{"k":1,"k":2}}])", V{{"/a", true}}},
      {R"([["/a"],["/b",true],{"recursive":false,"path":"/c"}])", V{{"/a", false}, {"/b", true}, {"/c", false}}},
      {R"([{"path":"/a"},{"path":"/a"}])", V{{"/a", false}, {"/a", false}}},
      {R"([{"path":"/a","path":"/b"}])", std::nullopt},
      {R"([{"path":"/a","x":1,"x":2}])", std::nullopt},
      {R"([{"recursive":true}])", std::nullopt},
      {R"([{"path":1}])", std::nullopt},
      {R"([{"path":"/a","recursive":null}])", std::nullopt},
      {R"([{"path":"/a","recursive":1}])", std::nullopt},
      {R"([["/a",true,1]])", std::nullopt},
      {R"([[]])", std::nullopt},
      {R"(["/a"])", std::nullopt},
      {R"({"path":"/a"})", std::nullopt},
      {"", std::nullopt},
      {"[] []", std::nullopt},
      {"\xEF\xBB\xBF[]", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = events_from_text(c.text);
    EXPECT_EQ(r.has_value(), c.events.has_value()) << c.text;
    if (r && c.events) {
      EXPECT_EQ(*r, *c.events) << c.text;
    }
  }
}

}  // namespace
}  // namespace ferrow::db
