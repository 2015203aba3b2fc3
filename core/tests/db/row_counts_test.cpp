#include "db/row_counts.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "db/scan.h"
#include "db/walker.h"
#include "index_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_fs.h"

namespace ferrow::db {
namespace {

using testing::FakeClock;
using testing::FakeFileSystem;

class RowCountsTest : public IndexTest {
 protected:
  // The kept counts must be what counting the table gives.
  void expect_exact(Connection& c, const std::string& when) {
    auto kept = counts(c);
    auto counted = count_rows(c);
    ASSERT_TRUE(kept) << when << ": " << kept.error();
    ASSERT_TRUE(counted) << when << ": " << counted.error();
    EXPECT_EQ(*kept, *counted) << when;
  }
  void expect_exact(const std::string& when) { expect_exact(conn(), when); }
  Counts counted() { return count_rows(conn()).value(); }
  Connection reopened() {
    auto c = open(tmp_.join("index.sqlite"));
    EXPECT_TRUE(c) << c.error();
    auto m = migrate(*c);
    EXPECT_TRUE(m) << m.error();
    return std::move(*c);
  }
  // Folders /r/d0 ... /r/d{folders-1}, each with a text file, a binary file
  // and an iWork package (a folder whose text is extracted).
  static void add_tree(FakeFileSystem& fs, int folders) {
    for (int i = 0; i < folders; ++i) {
      const std::string d = "/r/d" + std::to_string(i);
      fs.add_file(d + "/notes.txt", 10);
      fs.add_file(d + "/data.bin", 10);
      fs.add_dir(d + "/Talk.key");
    }
  }
  exclude::Rules rules_for(const std::string& root) {
    exclude::Config config;
    config.roots = {root};
    return exclude::Rules(config);
  }

  std::atomic<bool> cancel_{false};
  FakeClock clock_;
};

const char* const kRow =
    "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino, content_state) VALUES ";

// Every kind of statement a writer runs on `files`, one after another.
TEST_F(RowCountsTest, EveryChangeOfARowIsCounted) {
  exec("INSERT INTO dirs(id, path) VALUES (1, '/')");
  const std::vector<std::string> statements = {
      std::string(kRow) + "(1, 'a.txt', 'txt', 0, 1, 1, 1, 1, 0)",
      std::string(kRow) + "(1, 'b.txt', 'txt', 0, 1, 1, 1, 2, 0), (1, 'c.bin', 'bin', 0, 1, 1, 1, 3, 2), "
                          "(1, 'D.pages', 'pages', 1, 0, 1, 1, 4, 0), (1, 'e', '', 1, 0, 1, 1, 5, 2)",
      "UPDATE files SET content_state = 1 WHERE name = 'a.txt'",
      "UPDATE files SET content_state = 3 WHERE name IN ('b.txt', 'D.pages')",
      "UPDATE files SET content_state = 0, size = 2 WHERE content_state = 3",  // back to pending
      "UPDATE files SET content_state = content_state, size = 3",             // states as they were
      "UPDATE files SET content_state = 4 WHERE name = 'a.txt'",
      "UPDATE files SET content_state = 5 WHERE name = 'b.txt'",
      "UPDATE files SET content_state = 9 WHERE name = 'c.bin'",  // a code no sum takes
      "UPDATE files SET is_dir = 1 - is_dir WHERE name IN ('c.bin', 'e')",
      "UPDATE files SET name = 'A.txt', dir = 1, seen = 7 WHERE name = 'a.txt'",
      "DELETE FROM files WHERE name = 'A.txt'",
      std::string(kRow) + "(1, 'a.txt', 'txt', 0, 1, 1, 1, 1, 1)",
      "DELETE FROM files",
  };
  for (const std::string& sql : statements) {
    exec(sql);
    expect_exact(sql);
  }
  EXPECT_EQ(counts(conn()).value(), Counts{});
}

// An index written before the counts were kept, or whose table of entries
// an older build made again (taking its triggers with it), gets exact counts
// when it is next opened.
TEST_F(RowCountsTest, IndexesWithoutKeptCountsGetThemAtOpening) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"never kept", "DROP TRIGGER file_counts_ai; DROP TRIGGER file_counts_ad; DROP TRIGGER file_counts_au; "
                     "DROP TABLE file_counts"},
      {"a trigger missing", "DROP TRIGGER file_counts_au"},
      {"triggers gone with their table",
       "DROP TRIGGER file_counts_ai; DROP TRIGGER file_counts_ad; DROP TRIGGER file_counts_au; "
       "UPDATE file_counts SET n = n + 5"},
  };
  for (const auto& [name, breakage] : cases) {
    exec("DELETE FROM files; DELETE FROM dirs; INSERT INTO dirs(id, path) VALUES (1, '/')");
    exec(std::string(kRow) + "(1, 'a.txt', 'txt', 0, 1, 1, 1, 1, 0), (1, 'b.txt', 'txt', 0, 1, 1, 1, 2, 1), "
                             "(1, 'K.key', 'key', 1, 0, 1, 1, 3, 0)");
    exec(breakage);
    exec("UPDATE files SET content_state = 3 WHERE name = 'a.txt'");  // not counted while broken
    Connection c = reopened();
    expect_exact(c, name);
    EXPECT_EQ(counts(c)->files, 2) << name;
    EXPECT_EQ(counts(c)->errors, 1) << name;
  }
}

TEST_F(RowCountsTest, AnOldSchemaEmptiedAtOpeningCountsNothing) {
  exec("INSERT INTO dirs(id, path) VALUES (1, '/')");
  exec(std::string(kRow) + "(1, 'a.txt', 'txt', 0, 1, 1, 1, 1, 0)");
  ASSERT_TRUE(meta_set(conn(), kMetaSchemaVersion, "2"));
  Connection c = reopened();
  EXPECT_EQ(counts(c).value(), Counts{});
  expect_exact(c, "after the drop");
}

// Runs `stop` when the folder `stop_at` is listed.
class StoppingFs : public FakeFileSystem {
 public:
  platform::OsResult<std::vector<std::string>> list_dir(const std::string& path) const override {
    if (path == stop_at && stop) stop();
    return FakeFileSystem::list_dir(path);
  }
  std::string stop_at;
  std::function<void()> stop;
};

// A walk cut short, after some of its batches were committed: by a failing
// statement, which rolls its open batch back, or by the process dying. The
// counts of the reopened index are those of the rows it holds.
TEST_F(RowCountsTest, AWalkCutShortKeepsTheCountsExact) {
  enum class Cut { kRolledBack, kKilled };
  for (Cut cut : {Cut::kRolledBack, Cut::kKilled}) {
    SCOPED_TRACE(cut == Cut::kRolledBack ? "rolled back" : "killed");
    exec("DELETE FROM files; DELETE FROM dirs");
    StoppingFs fs;
    add_tree(fs, 12);
    const exclude::Rules rules = rules_for("/r");
    ASSERT_TRUE(scan_roots(conn(), rules, cancel_, 100, Io{fs, clock_}));
    exec("UPDATE files SET content_state = 1 WHERE name = 'notes.txt'");
    const Counts before = counted();

    // The next walk finds every text changed (pending again) and a new file
    // in each folder, commits every 4 entries, and stops at /r/d2, which it
    // reads eighth of twelve.
    for (int i = 0; i < 12; ++i) {
      const std::string d = "/r/d" + std::to_string(i);
      fs.status(d + "/notes.txt")->mtime_secs = 2;
      fs.add_file(d + "/new.txt", 1);
    }
    fs.stop_at = "/r/d2";
    auto walk = [&](Connection& c) {
      Walker w(rules, cancel_, 99, 100, Io{fs, clock_});
      w.base_batch = 4;
      return w.walk(c, "/r", true);
    };
    if (cut == Cut::kRolledBack) {
      exec("CREATE TEMP TRIGGER boom AFTER INSERT ON main.files WHEN new.name = 'new.txt' AND new.dir = "
           "(SELECT id FROM dirs WHERE path = '/r/d2') BEGIN SELECT RAISE(ABORT, 'boom'); END");
      EXPECT_FALSE(walk(conn()));
      exec("DROP TRIGGER temp.boom");
    } else {
      fs.stop = [] { ::raise(SIGKILL); };
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Its own connection, as a process of its own would have.
        auto c = open(tmp_.join("index.sqlite"));
        if (c) (void)walk(*c);
        ::_exit(1);  // reached only when the walk was not stopped
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
    Connection c = reopened();
    expect_exact(c, "reopened");
    const Counts after = count_rows(c).value();
    EXPECT_GT(after.files, before.files) << "batches before the cut stay";
    EXPECT_LT(after.files, before.files + 12) << "the cut batch is gone";
    EXPECT_GT(after.pending, before.pending);
  }
}

}  // namespace
}  // namespace ferrow::db
