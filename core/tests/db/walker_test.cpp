#include "db/walker.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "db/row_counts.h"
#include "index_fixture.h"
#include "platform/os_error.h"
#include "support/fake_clock.h"
#include "support/fake_fs.h"

namespace ferrow::db {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeFileSystem;

struct Row {
  int64_t id = 0;
  int64_t is_dir = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t seen = 0;
  int64_t state = 0;
  std::string ext;
};

class WalkerTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    configure({});
  }
  void configure(exclude::Config config) {
    if (config.roots == exclude::Config{}.roots) config.roots = {root_};
    rules_ = exclude::Rules(config);
  }
  Walker walker(int64_t generation, const platform::FileSystem& fs = platform::real_fs()) {
    return Walker(rules_, cancel_, generation, 100, Io{fs, clock_});
  }
  // A walk of root that must succeed; returns the walker to inspect.
  Walker walk(int64_t generation, bool recursive = true, const platform::FileSystem& fs = platform::real_fs()) {
    Walker w = walker(generation, fs);
    auto s = w.walk(conn(), root_, recursive);
    EXPECT_TRUE(s) << s.error();
    return w;
  }
  std::optional<Row> row(const std::string& path) {
    auto [dir, name] = split_path(path);
    auto s = conn().prepare(
        "SELECT f.id, is_dir, size, mtime, seen, content_state, ext FROM files f JOIN dirs d ON d.id = f.dir "
        "WHERE d.path = ?1 AND f.name = ?2 COLLATE BINARY");
    EXPECT_TRUE(s);
    EXPECT_TRUE(s->bind_text(1, dir));
    EXPECT_TRUE(s->bind_text(2, name));
    if (!s->step().value_or(false)) return std::nullopt;
    return Row{s->column_int64(0), s->column_int64(1), s->column_int64(2), s->column_int64(3),
               s->column_int64(4), s->column_int64(5), std::string(s->column_text(6))};
  }
  void set_state(const std::string& path, int state) {
    auto r = row(path);
    ASSERT_TRUE(r) << path;
    exec("UPDATE files SET content_state = " + std::to_string(state) + " WHERE id = " + std::to_string(r->id));
  }
  static void set_mtime(const std::string& path, int64_t secs) {
    timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  // Runs change with folder's modification time kept, so counts do not
  // depend on whether a second boundary passed since the last walk.
  template <typename F>
  static void keeping_mtime(const std::string& folder, F change) {
    auto mtime = std::filesystem::last_write_time(folder);
    change();
    std::filesystem::last_write_time(folder, mtime);
  }
  // root_ relative
  std::string at(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  std::string root_ = tmp_.mkdir("tree");
  exclude::Rules rules_;
  std::atomic<bool> cancel_{false};
  FakeClock clock_;
};

TEST_F(WalkerTest, FirstWalkThenUnchangedRescan) {
  tmp_.write("tree/a.txt", "hello");
  tmp_.write("tree/B.md", "x");
  tmp_.write("tree/b.md", "xy");
  tmp_.write("tree/docs/Résumé 2024.pdf", "pdf");
  tmp_.write("tree/docs/deep/er/x.bin", "1");
  tmp_.mkdir("tree/empty");
  ::symlink("docs", at("link").c_str());

  Walker first = walk(100);
  EXPECT_EQ(first.counts.files, 6u);  // the link is an entry that is not a folder
  EXPECT_EQ(first.counts.dirs, 4u);
  EXPECT_EQ(first.counts.upserted, 10u);
  EXPECT_EQ(first.counts.renamed, 0u);
  EXPECT_EQ(first.counts.errors, 0u);
  EXPECT_TRUE(first.messages.empty());
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(indexed_paths(),
            (std::vector<std::string>{at("B.md"), at("a.txt"), at("b.md"), at("docs"), at("docs/Résumé 2024.pdf"),
                                      at("docs/deep"), at("docs/deep/er"), at("docs/deep/er/x.bin"), at("empty"),
                                      at("link")}));
  auto a = row(at("a.txt"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, 5);
  EXPECT_EQ(a->ext, "txt");
  EXPECT_EQ(a->seen, 100);
  EXPECT_EQ(a->state, kPending);
  EXPECT_EQ(row(at("link"))->is_dir, 0);
  EXPECT_EQ(row(at("link"))->size, 4);  // the link's own size
  EXPECT_EQ(row(at("docs"))->size, 0);
  EXPECT_EQ(row(at("docs/deep/er/x.bin"))->state, kSkipped);

  set_state(at("a.txt"), kIndexed);
  Walker again = walk(101);
  EXPECT_EQ(again.counts.upserted, 0u);
  EXPECT_EQ(again.counts.renamed, 0u);
  EXPECT_EQ(again.counts.files + again.counts.dirs, 10u);
  EXPECT_EQ(scalar("SELECT count(*) FROM files WHERE seen != 101"), 0);
  EXPECT_EQ(row(at("a.txt"))->state, kIndexed);
  EXPECT_EQ(row(at("a.txt"))->id, a->id);
}

TEST_F(WalkerTest, EntriesAreStoredInByteOrderAndFoldersEnteredLastFirst) {
  for (const char* f : {"b", "a", "B", "ab", "a-"}) tmp_.write(std::string("tree/") + f);
  tmp_.write("tree/x/in-x");
  tmp_.write("tree/y/in-y");
  walk(1);
  EXPECT_EQ(column("SELECT name FROM files WHERE name NOT LIKE 'in-%' ORDER BY id"),
            (std::vector<std::string>{"B", "a", "a-", "ab", "b", "x", "y"}));
  EXPECT_LT(row(at("y/in-y"))->id, row(at("x/in-x"))->id);
}

TEST_F(WalkerTest, TouchedFileIsChangedAndQueuedAgain) {
  std::string f = tmp_.write("tree/notes.txt", "v1");
  set_mtime(f, 1000);
  walk(1);
  set_state(f, kIndexed);
  set_mtime(f, 2000);
  Walker w = walk(2);
  EXPECT_EQ(w.counts.upserted, 1u);
  EXPECT_EQ(row(f)->mtime, 2000);
  EXPECT_EQ(row(f)->state, kPending);
}

TEST_F(WalkerTest, RenamedFileKeepsItsRowAndState) {
  std::string old_path = tmp_.write("tree/sub/Draft.TXT", "text");
  walk(1);
  set_state(old_path, kIndexed);
  const int64_t id = row(old_path)->id;
  keeping_mtime(at("sub"), [&] { std::filesystem::rename(old_path, at("sub/final.md")); });

  Walker w = walk(2);
  EXPECT_EQ(w.counts.renamed, 1u);
  EXPECT_EQ(w.counts.upserted, 0u);
  auto moved = row(at("sub/final.md"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->id, id);
  EXPECT_EQ(moved->state, kIndexed);
  EXPECT_EQ(moved->ext, "md");
  EXPECT_FALSE(row(old_path));
  EXPECT_EQ(scalar("SELECT count(*) FROM names WHERE names MATCH '\"final\"'"), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM names WHERE names MATCH '\"Draft\"'"), 0);
}

TEST_F(WalkerTest, MovedFolderCarriesItsSubtree) {
  tmp_.write("tree/a/one.txt", "1");
  tmp_.write("tree/a/inner/two.txt", "2");
  tmp_.mkdir("tree/b");
  walk(1);
  const int64_t id = row(at("a"))->id;
  keeping_mtime(at("b"), [&] { std::filesystem::rename(at("a"), at("b/moved")); });

  Walker w = walk(2);
  EXPECT_EQ(w.counts.renamed, 1u);
  EXPECT_EQ(w.counts.upserted, 0u);  // the entries inside are unchanged
  EXPECT_EQ(row(at("b/moved"))->id, id);
  EXPECT_EQ(column("SELECT path FROM dirs WHERE path LIKE '%/tree/%' ORDER BY path"),
            (std::vector<std::string>{at("b"), at("b/moved"), at("b/moved/inner")}));
  EXPECT_EQ(row(at("b/moved/inner/two.txt"))->seen, 2);
}

TEST_F(WalkerTest, HardLinkWhoseOtherNameExistsIsANewRow) {
  std::string a = tmp_.write("tree/a.txt", "same");
  walk(1);
  ASSERT_EQ(::link(a.c_str(), at("b.txt").c_str()), 0);
  Walker w = walk(2);
  EXPECT_EQ(w.counts.renamed, 0u);
  EXPECT_EQ(w.counts.upserted, 1u);
  EXPECT_TRUE(row(a));
  EXPECT_TRUE(row(at("b.txt")));
}

TEST_F(WalkerTest, ExclusionsPackagesAndCacheFolders) {
  exclude::Config config;
  config.exclude_extensions = {"LOG"};
  config.exclude_paths = {root_ + "/private/"};
  configure(config);
  tmp_.write("tree/keep.txt");
  tmp_.write("tree/debug.log");
  tmp_.write("tree/.hidden");
  tmp_.write("tree/node_modules/pkg/index.js");
  tmp_.write("tree/logs.log/inside.txt");  // extensions never exclude folders
  tmp_.write("tree/Photos Library.photoslibrary/db.sqlite");
  tmp_.write("tree/App.APP/Contents/Info.plist");
  tmp_.write("tree/build/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55");
  tmp_.write("tree/build/obj.o");
  tmp_.write("tree/private/secret.txt");
  tmp_.write("tree/privateer.txt");
  walk(1);
  EXPECT_EQ(indexed_paths(),
            (std::vector<std::string>{at("App.APP"), at("Photos Library.photoslibrary"), at("build"), at("keep.txt"),
                                      at("logs.log"), at("logs.log/inside.txt"), at("privateer.txt")}));
}

// Folders are opened relative to their open parent only near the top: a
// tree far deeper is read whole under a low descriptor limit, and a cache tag
// down there is still seen.
TEST_F(WalkerTest, DeepTreeIsReadWholeWithFewDescriptors) {
  // Each level's "a" waits on the stack while its sibling "b" is read first,
  // keeping the level's folder open when it is opened relative to it.
  std::string deep = "tree";
  for (int i = 0; i < 100; ++i) {
    tmp_.mkdir(deep + "/a");
    deep += "/b";
  }
  tmp_.write(deep + "/f");
  tmp_.write(deep + "/cache/CACHEDIR.TAG");
  tmp_.write(deep + "/cache/obj.o");
  struct Limit {
    rlimit old{};
    Limit() {
      ::getrlimit(RLIMIT_NOFILE, &old);
      const auto open_now = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
      rlimit low = old;
      low.rlim_cur = static_cast<rlim_t>(open_now) + 48;
      ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~Limit() { ::setrlimit(RLIMIT_NOFILE, &old); }
  } limit;
  Walker w = walk(1);
  EXPECT_EQ(w.counts.errors, 0u);
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(w.counts.dirs, 201u);
  EXPECT_EQ(w.counts.files, 1u);
  EXPECT_TRUE(row(tmp_.join(deep + "/f")));
  EXPECT_FALSE(row(tmp_.join(deep + "/cache/obj.o")));
}

TEST_F(WalkerTest, NonRecursiveWalkEntersOnlyNewFolders) {
  tmp_.write("tree/old/a.txt");
  walk(1);
  tmp_.write("tree/old/b.txt");
  tmp_.write("tree/new/deeper/c.txt");
  Walker w = walk(2, false);
  EXPECT_FALSE(row(at("old/b.txt")));
  EXPECT_TRUE(row(at("new/deeper/c.txt")));
  EXPECT_EQ(row(at("old/a.txt"))->seen, 1);
}

TEST_F(WalkerTest, CancelBeforeTheWalkStoresNothing) {
  tmp_.write("tree/a.txt");
  cancel_ = true;
  Walker w = walk(1);
  EXPECT_TRUE(w.counts.cancelled);
  EXPECT_EQ(scalar("SELECT count(*) FROM files"), 0);
  EXPECT_FALSE(conn().in_transaction());
}

TEST_F(WalkerTest, DatabaseFailureRollsBackOnlyTheOpenBatch) {
  for (const char* f : {"a", "b", "bad", "c"}) tmp_.write(std::string("tree/") + f);
  exec("CREATE TRIGGER boom BEFORE INSERT ON files WHEN new.name = 'bad' BEGIN SELECT RAISE(ABORT, 'boom'); END");
  Walker w = walker(1);
  w.base_batch = 2;
  auto s = w.walk(conn(), root_, true);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "boom");
  EXPECT_FALSE(conn().in_transaction());
  EXPECT_EQ(column("SELECT name FROM files ORDER BY name"), (std::vector<std::string>{"a", "b"}));
  // New rows are written together at the batch's end: "bad" and "c" were
  // counted before the write that refused "bad".
  EXPECT_EQ(w.counts.upserted, 4u);
  EXPECT_EQ(w.batch, 2u);
}

// ---- failures, through the fake file system -----------------------------------

class FakeWalkerTest : public WalkerTest {
 protected:
  void SetUp() override {
    root_ = "/r";
    WalkerTest::SetUp();
    fs_.add_dir("/r");
  }
  FakeFileSystem fs_;
};

TEST_F(FakeWalkerTest, UnreadableFolders) {
  struct Case {
    int errnum;
    uint64_t errors;
    size_t messages;
  };
  for (const Case& c : {Case{EACCES, 0, 0}, Case{EPERM, 0, 0}, Case{ELOOP, 1, 1}, Case{EMFILE, 1, 1}}) {
    fs_.add_file("/r/d/x");
    fs_.add_file("/r/z");
    fs_.fail_list("/r/d", c.errnum);
    Walker w = walk(c.errnum, true, fs_);
    EXPECT_EQ(w.counts.errors, c.errors) << c.errnum;
    ASSERT_EQ(w.messages.size(), c.messages) << c.errnum;
    if (c.messages) {
      EXPECT_EQ(w.messages[0], "/r/d: " + platform::os_error_text(c.errnum));
    }
    EXPECT_FALSE(w.drive_stopped);
    EXPECT_TRUE(row("/r/d"));  // the folder itself is stored; the walk goes on
    EXPECT_TRUE(row("/r/z"));
    EXPECT_FALSE(row("/r/d/x"));
  }
}

// A rescan stamps the rows of the entries it finds and no other, whatever
// the batch size: a folder whose every row is unchanged (same), one that
// only gained an entry (grown), and one where rows vanished, changed or
// became excluded (mixed) beside unchanged ones; with batches of 1 to 3 the
// commits fall inside folders.
TEST_F(FakeWalkerTest, RescanStampsOnlyTheEntriesItFinds) {
  for (size_t batch : {size_t{1}, size_t{2}, size_t{3}, kBatchEntries}) {
    exec("DELETE FROM files; DELETE FROM dirs");
    fs_.remove("/r");
    fs_.add_dir("/r");
    for (const char* f : {"same/a", "same/b", "same/c", "grown/a", "mixed/a", "mixed/b", "mixed/c", "mixed/d",
                          "mixed/f.tmp"}) {
      fs_.add_file(std::string("/r/") + f, 4, 1);
    }
    configure({});
    walk(1, true, fs_);
    fs_.remove("/r/mixed/c");
    fs_.status("/r/mixed/d")->mtime_secs = 9;
    fs_.add_file("/r/mixed/e", 4, 1);
    fs_.add_file("/r/grown/b", 4, 1);
    exclude::Config config;
    config.exclude_extensions = {"tmp"};
    configure(config);

    Walker w = walker(2, fs_);
    w.base_batch = batch;
    ASSERT_TRUE(w.walk(conn(), root_, true));
    EXPECT_EQ(w.counts.upserted, 3u) << batch;  // mixed/d changed, mixed/e and grown/b new
    EXPECT_EQ(w.counts.files + w.counts.dirs, 12u) << batch;
    EXPECT_FALSE(conn().in_transaction());
    EXPECT_EQ(column("SELECT d.path || '/' || f.name || ' ' || f.seen FROM files f JOIN dirs d ON d.id = f.dir "
                     "ORDER BY 1"),
              (std::vector<std::string>{"/r/grown 2", "/r/grown/a 2", "/r/grown/b 2", "/r/mixed 2", "/r/mixed/a 2",
                                        "/r/mixed/b 2", "/r/mixed/c 1", "/r/mixed/d 2", "/r/mixed/e 2",
                                        "/r/mixed/f.tmp 1", "/r/same 2", "/r/same/a 2", "/r/same/b 2",
                                        "/r/same/c 2"}))
        << batch;
    EXPECT_EQ(row("/r/mixed/d")->mtime, 9) << batch;
    EXPECT_EQ(counts(conn()).value(), count_rows(conn()).value()) << batch;
  }
}

// A name that is not UTF-8 is read under its converted text, which another
// entry of the folder may bear: the second visit finds the row the first
// stored, also in a folder the walk has just created.
TEST_F(FakeWalkerTest, NamesThatBecomeTheSameTextShareOneRow) {
  fs_.add_file("/r/new/x\xff", 3, 1);
  fs_.add_file("/r/new/x\uFFFD", 3, 1);
  Walker w = walk(1, true, fs_);
  EXPECT_EQ(w.counts.files, 2u);
  EXPECT_EQ(w.counts.upserted, 2u);  // the folder and its one row
  EXPECT_EQ(column("SELECT name FROM files WHERE is_dir = 0"), std::vector<std::string>{"x\uFFFD"});
}

TEST_F(FakeWalkerTest, SixtyUnreadableFoldersGiveFiftyMessages) {
  for (int i = 0; i < 60; ++i) {
    std::string d = "/r/d" + std::to_string(i);
    fs_.add_dir(d);
    fs_.fail_list(d, EMFILE);
  }
  Walker w = walk(1, true, fs_);
  EXPECT_EQ(w.counts.errors, 60u);
  EXPECT_EQ(w.messages.size(), 50u);
}

TEST_F(FakeWalkerTest, DriveThatStopsAnsweringWhileListing) {
  fs_.add_file("/r/a/1");
  fs_.add_file("/r/b/2");
  fs_.add_file("/r/c/3");
  fs_.fail_list("/r/b", EIO);
  Walker w = walk(1, true, fs_);
  EXPECT_TRUE(w.drive_stopped);
  EXPECT_EQ(w.counts.errors, 1u);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], "/r/b: " + platform::os_error_text(EIO) + ": the drive stopped answering, scan stopped");
  // c is read before b (last name first), a never; what was done is committed.
  EXPECT_TRUE(row("/r/c/3"));
  EXPECT_FALSE(row("/r/a/1"));
  EXPECT_FALSE(conn().in_transaction());
  // The mark stops later walks at once until the caller clears it.
  auto again = w.walk(conn(), "/r/a", true);
  ASSERT_TRUE(again);
  EXPECT_FALSE(row("/r/a/1"));
}

TEST_F(FakeWalkerTest, DriveThatStopsAnsweringOnAnEntry) {
  fs_.add_file("/r/a");
  fs_.add_file("/r/b");
  fs_.add_file("/r/c");
  fs_.fail_lstat("/r/b", ENODEV);
  fs_.fail_lstat("/r/c", ENOENT);
  Walker w = walk(1, true, fs_);
  EXPECT_TRUE(w.drive_stopped);
  EXPECT_EQ(w.counts.errors, 0u);
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], "/r/b: " + platform::os_error_text(ENODEV) + ": the drive stopped answering, scan stopped");
  EXPECT_TRUE(row("/r/a"));
}

TEST_F(FakeWalkerTest, VanishedEntriesAndPartialListingsAreSkippedSilently) {
  fs_.add_file("/r/gone");
  fs_.fail_lstat("/r/gone", ENOENT);
  fs_.add_file("/r/\xff\xfe.txt");  // not UTF-8: the converted name names nothing
  fs_.add_file("/r/d/1");
  fs_.add_file("/r/d/2");
  fs_.add_file("/r/d/3");
  fs_.truncate_list("/r/d", 2);
  Walker w = walk(1, true, fs_);
  EXPECT_EQ(w.counts.errors, 0u);
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(indexed_paths(), (std::vector<std::string>{"/r/d", "/r/d/1", "/r/d/2"}));
}

TEST_F(FakeWalkerTest, ReusedInodeOfADeletedFolderIsNotAMove) {
  fs_.add_dir("/r/old", 500, 77);
  fs_.add_file("/r/old/child.txt", 3, 500);
  walk(1, true, fs_);
  fs_.remove("/r/old");
  fs_.add_dir("/r/new", 900, 77);  // same inode, later modification time
  Walker w = walk(2, true, fs_);
  EXPECT_EQ(w.counts.renamed, 0u);
  EXPECT_TRUE(row("/r/new"));
  EXPECT_FALSE(row("/r/new/child.txt"));
  EXPECT_TRUE(row("/r/old"));  // left for the scan's deletion

  // The same inode with the same time is the folder, moved.
  fs_.move("/r/new", "/r/again");
  Walker moved = walk(3, true, fs_);
  EXPECT_EQ(moved.counts.renamed, 1u);
}

class CountingFs : public FakeFileSystem {
 public:
  explicit CountingFs(FakeClock& clock) : clock_(clock) {}
  // Each status read costs 100 µs of work on the fake clock.
  platform::OsResult<platform::FileStatus> lstat(const std::string& path) const override {
    clock_.advance(100us);
    return FakeFileSystem::lstat(path);
  }

 private:
  FakeClock& clock_;
};

TEST_F(WalkerTest, RemovableDrivesWalkInSmallerSlowerBatches) {
  struct Case {
    std::string root;
    size_t pauses;
  };
  for (const Case& c : {Case{"/media/u/Stick", 2}, Case{"/run/media/u/Stick", 2}, Case{"/home/u/media", 0}}) {
    exclude::Config config;
    config.roots = {c.root};  // lifts the default exclusion of /run
    configure(config);
    CountingFs fs(clock_);
    fs.add_dir(c.root);
    for (int i = 0; i < 450; ++i) fs.add_file(c.root + "/f" + std::to_string(i));
    exec("DELETE FROM files");
    Walker w = Walker(rules_, cancel_, 1, 10, Io{fs, clock_});
    const size_t before = clock_.sleeps().size();
    ASSERT_TRUE(w.walk(conn(), c.root, true));
    ASSERT_EQ(clock_.sleeps().size() - before, c.pauses) << c.root;
    if (c.pauses) {
      // 200 entries of work, then a pause sized for 3 percent.
      const double pause_ms = std::chrono::duration<double, std::milli>(clock_.sleeps().back()).count();
      EXPECT_NEAR(pause_ms, 20.0 * 97 / 3, 0.01);
    }
    EXPECT_EQ(w.batch, kBatchEntries);
    EXPECT_EQ(w.throttle.percent, 10u);
    EXPECT_EQ(scalar("SELECT count(*) FROM files"), 450);
  }
}

// ---- entries, paths and the directory cache ------------------------------------

TEST(SplitPath, Table) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  for (const Case& c : {Case{"/a/b", "/a", "b"}, Case{"/a", "/", "a"}, Case{"a", "/", "a"}, Case{"/a/", "/a", ""},
                        Case{"/", "/", ""}}) {
    auto [dir, name] = split_path(c.path);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(EntryFromMeta, WholeDeviceNumberAndInodeBits) {
  platform::FileStatus st;
  st.type = platform::FileType::kDirectory;
  st.size_bytes = 4096;
  st.mtime_secs = 1234;
  st.dev = 0x1'0000'0803ull;
  st.ino = 0xFFFF'FFFF'FFFF'FFFEull;
  Entry e = Entry::from_meta("/x/Caf\xc3\xa9\xff", st);
  EXPECT_EQ(e.name, "Caf\xc3\xa9\xef\xbf\xbd");
  EXPECT_TRUE(e.is_dir);
  EXPECT_EQ(e.size, 0);
  EXPECT_EQ(e.dev, 0x1'0000'0803ll);
  EXPECT_EQ(e.ino, -2);
  EXPECT_EQ(Entry::from_meta("/", st).name, "/");
}

TEST_F(IndexTest, DirCacheRemembersOneDirectory) {
  DirCache cache;
  auto miss = cache.get(conn(), "/a");
  ASSERT_TRUE(miss);
  EXPECT_FALSE(*miss);
  EXPECT_EQ(cache.id, 0);
  auto made = cache.get_or_create(conn(), "/a");
  ASSERT_TRUE(made);
  EXPECT_EQ(cache.path, "/a");
  EXPECT_EQ(cache.id, *made);
  EXPECT_EQ(cache.get_or_create(conn(), "/a").value(), *made);
  EXPECT_EQ(scalar("SELECT count(*) FROM dirs"), 1);
  EXPECT_FALSE(cache.get(conn(), "/b").value());
  EXPECT_EQ(cache.path, "/a");  // a miss leaves the cache alone
}

// A file of 10 bytes changed at second 5.
Entry small_file(const std::string& path, uint64_t ino) {
  platform::FileStatus st;
  st.type = platform::FileType::kRegular;
  st.size_bytes = 10;
  st.mtime_secs = 5;
  st.ino = ino;
  return Entry::from_meta(path, st);
}

TEST_F(IndexTest, UpsertOutcomes) {
  Entry e = small_file("/d/report.pdf", 9);
  FakeFileSystem none;
  EXPECT_EQ(upsert(conn(), e, 1, none).value(), Outcome::kInserted);
  EXPECT_EQ(upsert(conn(), e, 2, none).value(), Outcome::kUnchanged);
  // Same size and time on another inode (a copy put back in place): the row
  // stays and takes the new inode, so a later rename is still recognised.
  e.ino = 19;
  EXPECT_EQ(upsert(conn(), e, 2, none).value(), Outcome::kUnchanged);
  EXPECT_EQ(scalar("SELECT count(*) FROM files WHERE ino = 19 AND seen = 2"), 1);
  e.size = 11;
  EXPECT_EQ(upsert(conn(), e, 3, none).value(), Outcome::kChanged);
  Entry renamed = e;
  renamed.path = "/e/Report.PDF";
  renamed.name = "Report.PDF";
  EXPECT_EQ(upsert(conn(), renamed, 4, none).value(), Outcome::kMoved);
  EXPECT_EQ(column("SELECT d.path || '/' || f.name || ' ' || f.ext FROM files f JOIN dirs d ON d.id = f.dir"),
            (std::vector<std::string>{"/e/Report.PDF pdf"}));
  EXPECT_FALSE(any_statement_busy());
}

// Held rows must be found by every later lookup, as if written at once: the
// same path again is unchanged, and another name of a held row's inode whose
// old path is gone is a move.
TEST_F(IndexTest, UpsertOutcomesThroughABatch) {
  Entry e = small_file("/d/report.pdf", 9);
  Entry other = small_file("/d/other.pdf", 10);
  Entry moved = small_file("/d/moved.pdf", 10);
  FakeFileSystem none;
  DirCache cache;
  InsertBatch batch;
  EXPECT_EQ(upsert_cached(conn(), e, 1, cache, none, &batch).value(), Outcome::kInserted);
  EXPECT_FALSE(batch.empty());
  EXPECT_EQ(upsert_cached(conn(), e, 2, cache, none, &batch).value(), Outcome::kUnchanged);
  EXPECT_EQ(upsert_cached(conn(), other, 3, cache, none, &batch).value(), Outcome::kInserted);
  EXPECT_EQ(upsert_cached(conn(), moved, 4, cache, none, &batch).value(), Outcome::kMoved);
  ASSERT_TRUE(batch.flush(conn()));
  EXPECT_EQ(column("SELECT f.name || ' ' || f.seen FROM files f ORDER BY f.name"),
            (std::vector<std::string>{"moved.pdf 4", "report.pdf 2"}));
  exec("INSERT INTO names(names) VALUES ('integrity-check')");
}

TEST_F(IndexTest, BatchWritesHeldRowsInOrder) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{3}, InsertBatch::kMaxRows - 1, InsertBatch::kMaxRows,
                       InsertBatch::kMaxRows * 2 + 5}) {
    exec("DELETE FROM files");
    InsertBatch batch;
    for (size_t i = 0; i < count; ++i) {
      NewRow row;
      row.dir = 1;
      row.name = "n" + std::to_string(i);
      row.ino = static_cast<int64_t>(i);
      ASSERT_TRUE(batch.add(conn(), std::move(row)));
    }
    ASSERT_TRUE(batch.flush(conn()));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(scalar("SELECT count(*) FROM files"), static_cast<int64_t>(count)) << count;
    exec("INSERT INTO names(names) VALUES ('integrity-check')");
    EXPECT_EQ(scalar("SELECT count(*) FROM (SELECT id, row_number() OVER (ORDER BY id) - 1 AS k, ino FROM files) "
                     "WHERE k != ino"),
              0)
        << count;
  }
}

}  // namespace
}  // namespace ferrow::db
