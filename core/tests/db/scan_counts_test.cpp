/*
 * Checks how scan counts are written as JSON, which paths count as external, and how a folder's
 * subtree is selected and pruned. Subtree bounds are checked first as plain strings, then subtree
 * selection runs as SQL against rows the fixture inserts into the index. Pruning is checked last,
 * on folder rows with and without entries.
 */
#include "db/scan_counts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "index_fixture.h"

namespace ferrow::db {
namespace {

TEST(ScanCountsJson, EightKeysInByteOrder) {
  ScanCounts c;
  c.files = 3;
  c.dirs = 2;
  c.removed = 1;
  c.renamed = 4;
  c.upserted = 5;
  c.errors = 6;
  c.cancelled = true;
  c.ms = 12.5;
  nlohmann::json j = c;
  EXPECT_EQ(j.dump(),
            R"({"cancelled":true,"dirs":2,"errors":6,"files":3,"ms":12.5,"removed":1,"renamed":4,"upserted":5})");
  nlohmann::json zero = ScanCounts{};
  // A zero duration must stay a float, so readers see the same JSON type as for 12.5.
  EXPECT_TRUE(zero["ms"].is_number_float());
  EXPECT_EQ(zero["cancelled"], false);
}

TEST(SubtreeBounds, TrailingSlashesAndRoot) {
  struct Case {
    const char* path;
    const char* lower;
    const char* upper;
  };
  // "0" is the byte right after "/", so everything below /a/b sorts from "/a/b/" up to but not
  // including "/a/b0". Trailing slashes are dropped first, except that the root keeps its own.
  for (const Case& c : {Case{"/a/b", "/a/b/", "/a/b0"}, Case{"/a/b/", "/a/b/", "/a/b0"}, Case{"/a/b//", "/a/b/", "/a/b0"},
                        Case{"/", "/", "0"}, Case{"/Users/a/", "/Users/a/", "/Users/a0"}}) {
    SubtreeBounds b = subtree_bounds(c.path);
    EXPECT_EQ(b.lower, c.lower) << c.path;
    EXPECT_EQ(b.upper, c.upper) << c.path;
  }
}

TEST(IsExternalPath, MountRootsOfRemovableDrives) {
  struct Case {
    const char* path;
    bool external;
  };
  // The match is case-sensitive, starts at the beginning of the path and needs the slash after the
  // mount root.
  for (const Case& c : {Case{"/Volumes/Disk/x", true}, Case{"/Volumes/", true}, Case{"/Volumes", false},
                        Case{"/volumes/Disk", false}, Case{"/media/u/Stick", true}, Case{"/media", false},
                        Case{"/mediax/a", false}, Case{"/run/media/u/Stick/a", true}, Case{"/run/media", false},
                        Case{"/run/user/1000", false}, Case{"/home/u/media/x", false}}) {
    EXPECT_EQ(is_external_path(c.path), c.external) << c.path;
  }
}

class SubtreeTest : public IndexTest {
 protected:
  void add_dirs(std::initializer_list<const char*> paths) {
    for (const char* p : paths) exec(std::string("INSERT INTO dirs(path) VALUES ('") + p + "')");
  }
  // The folder must already be in dirs, since its id is looked up by path.
  void add_file_in(const char* dir, const char* name) {
    exec(std::string("INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino) VALUES ("
                     "(SELECT id FROM dirs WHERE path = '") +
         dir + "'), '" + name + "', '', 0, 0, 0, 1, 1)");
  }
  std::vector<std::string> in_subtree(const std::string& path) {
    auto stmt = conn().prepare(with_subtree("SELECT path FROM dirs WHERE {} ORDER BY path"));
    EXPECT_TRUE(stmt);
    EXPECT_TRUE(bind_subtree(*stmt, path));
    std::vector<std::string> out;
    while (stmt->step().value_or(false)) out.emplace_back(stmt->column_text(0));
    return out;
  }
};

TEST_F(SubtreeTest, RangeHoldsThePathAndWhatIsBelowOnly) {
  // The siblings sit around the range's edges: "-" sorts before "/", and /a/b0 equals the excluded
  // upper bound.
  add_dirs({"/", "/a", "/a/b", "/a/b/c", "/a/b/c/d", "/a/bc", "/a/b-c", "/a/b0", "/a/c"});
  EXPECT_EQ(in_subtree("/a/b"), (std::vector<std::string>{"/a/b", "/a/b/c", "/a/b/c/d"}));
  EXPECT_EQ(in_subtree("/").size(), 9u);
  EXPECT_EQ(in_subtree("/a/bc"), (std::vector<std::string>{"/a/bc"}));
}

TEST_F(SubtreeTest, PruneKeepsDirectoriesThatHoldEntries) {
  add_dirs({"/a", "/a/b", "/a/b/c", "/a/b/d", "/a/bc", "/x"});
  add_file_in("/a/b/d", "f");
  auto n = prune_dirs(conn(), "/a/b");
  ASSERT_TRUE(n) << n.error();
  // /a/b goes although /a/b/d stays, because only rows in files count as entries. /a and /x are
  // empty too, but lie outside the pruned subtree.
  EXPECT_EQ(*n, 2);  // /a/b and /a/b/c
  EXPECT_EQ(column("SELECT path FROM dirs ORDER BY path"), (std::vector<std::string>{"/a", "/a/b/d", "/a/bc", "/x"}));
}

}  // namespace
}  // namespace ferrow::db
