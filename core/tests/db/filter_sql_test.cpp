/*
 * Checks how search filters turn into SQL conditions, first as text and then by the rows they
 * keep. filter_sql returns a fragment and appends one value for each placeholder in it, so the
 * table test compares both together. The index fixture splices the same kind of fragment into a
 * query over files joined to dirs and binds the values in order, which shows its effect on a
 * scanned tree. The other tests cover neighbouring helpers: LIKE escaping, the folder test on a
 * path held in memory, cached directory paths and offline mount points.
 */
#include "db/filter_sql.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "db/path_resolver.h"
#include "index_fixture.h"
#include "search_fixture.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace ferrow::db {
namespace {

using query::SizeOp;
// A fixed present makes the age bounds exact: a span of 86400 seconds must give 1699913600.
constexpr int64_t kNow = 1'700'000'000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

query::Filters with_size(SizeOp op, uint64_t bytes) {
  query::Filters f;
  f.size = query::SizeBound{op, bytes};
  return f;
}
query::Filters with_age(int64_t secs) {
  query::Filters f;
  f.modified_within_secs = secs;
  return f;
}
query::Filters with_folder(std::string folder) {
  query::Filters f;
  f.folder = std::move(folder);
  return f;
}

// The expected fragment is compared character for character, including its leading " AND ", and
// the values must come in the order of the placeholders.
struct ClauseCase {
  const char* label;
  query::Filters filters;
  // Affects relative folders alone; an absolute folder, or one under the home folder, keeps its
  // clause when this is set.
  bool skip_relative_folder;
  std::string sql;
  SqlValues values;
};

TEST(FilterSql, ClausesAndValuesInTheirFixedOrder) {
  // The "~/Projects" case expands through HOME, so it is pinned here to keep the expected paths
  // the same on every machine.
  testing::ScopedEnv home("HOME", "/home/me");
  query::Filters all;
  all.folders_only = true;
  all.names_only = true;
  all.extensions = {"md", "txt"};
  all.size = query::SizeBound{SizeOp::Lt, 10};
  all.modified_within_secs = 60;
  all.folder = "/a/b";
  query::Filters kinds;
  kinds.folders_only = true;
  kinds.extensions = {"md", "txt"};
  query::Filters names_only;
  names_only.names_only = true;
  // A folder and all below it are found by a key range, since '0' is the character right after
  // '/'. For /a/b the range runs from "/a/b/" to "/a/b0": "/a/b/c" lies inside it, while "/a/b2"
  // sorts after "/a/b0" and stays out. The equality adds the folder itself, which the range leaves
  // out.
  const std::string in_folder = " AND (d.path = ? OR (d.path > ? AND d.path < ?))";
  // A relative folder may sit anywhere in the path, so it is sought with a slash on both sides.
  // The slash appended to the path lets the last component match too.
  const std::string relative = " AND instr(lower(d.path) || '/', ?) > 0";

  const ClauseCase cases[] = {
      {"nothing set", {}, false, "", {}},
      {"names only adds nothing", names_only, false, "", {}},
      {"folders only, extensions", kinds, false, " AND f.is_dir = 1 AND f.ext IN (?,?)", {"md", "txt"}},
      {"size >", with_size(SizeOp::Gt, 5), false, " AND f.is_dir = 0 AND f.size > ?", {int64_t{5}}},
      {"size >=", with_size(SizeOp::Ge, 1000), false, " AND f.is_dir = 0 AND f.size >= ?", {int64_t{1000}}},
      {"size <", with_size(SizeOp::Lt, 7), false, " AND f.is_dir = 0 AND f.size < ?", {int64_t{7}}},
      {"size <=", with_size(SizeOp::Le, 0), false, " AND f.is_dir = 0 AND f.size <= ?", {int64_t{0}}},
      {"size at the signed maximum",
       with_size(SizeOp::Gt, uint64_t{kMax}),
       false,
       " AND f.is_dir = 0 AND f.size > ?",
       {kMax}},
      {"size beyond it saturates",
       with_size(SizeOp::Gt, uint64_t{kMax} + 1),
       false,
       " AND f.is_dir = 0 AND f.size > ?",
       {kMax}},
      {"largest size saturates",
       with_size(SizeOp::Ge, std::numeric_limits<uint64_t>::max()),
       false,
       " AND f.is_dir = 0 AND f.size >= ?",
       {kMax}},
      {"modified within a day", with_age(86400), false, " AND f.mtime >= ?", {kNow - 86400}},
      {"longer than the epoch", with_age(kMax), false, " AND f.mtime >= ?", {kNow - kMax}},
      {"negative span saturates", with_age(std::numeric_limits<int64_t>::min()), false, " AND f.mtime >= ?", {kMax}},
      {"absolute folder loses trailing slashes",
       with_folder("/Users/me/Documents//"),
       false,
       in_folder,
       {"/Users/me/Documents", "/Users/me/Documents/", "/Users/me/Documents0"}},
      {"home folder is absolute",
       with_folder("~/Projects"),
       true,
       in_folder,
       {"/home/me/Projects", "/home/me/Projects/", "/home/me/Projects0"}},
      {"absolute folder ignores the skip flag", with_folder("/x"), true, in_folder, {"/x", "/x/", "/x0"}},
      {"relative folder", with_folder("Projects"), false, relative, {"/projects/"}},
      {"relative folder of two components", with_folder("Work/Reports/"), false, relative, {"/work/reports/"}},
      {"relative folder lower-cased beyond ASCII", with_folder("ÄRGER"), false, relative, {"/ärger/"}},
      {"relative folder skipped", with_folder("Projects"), true, "", {}},
      {"everything at once",
       all,
       false,
       " AND f.is_dir = 1 AND f.ext IN (?,?) AND f.is_dir = 0 AND f.size < ? AND f.mtime >= ?" + in_folder,
       {"md", "txt", int64_t{10}, kNow - 60, "/a/b", "/a/b/", "/a/b0"}},
  };
  // The clock must stand at kNow before the loop, because the age cases compute their expected
  // bounds from it. A negative span would push the bound past the signed maximum, so it is held
  // there.
  testing::FakeClock clock;
  clock.set_system_secs(kNow);
  for (const auto& c : cases) {
    SqlValues values{"kept"};  // appended to, never cleared
    EXPECT_EQ(filter_sql(c.filters, values, c.skip_relative_folder, clock), c.sql) << c.label;
    SqlValues expected{"kept"};
    expected.insert(expected.end(), c.values.begin(), c.values.end());
    EXPECT_EQ(values, expected) << c.label;
  }
}

// The backslash is escaped along with % and _, or one already in the name would be read as
// escaping the character after it. The GLOB signs * and ? mean nothing to LIKE and pass unchanged.
TEST(FilterSql, LikeEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"100%_a\\b", "100\\%\\_a\\\\b"},
      {"%%__\\\\", "\\%\\%\\_\\_\\\\\\\\"},
      {"é*?[", "é*?["},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(like_escape(in), out) << in;
}

TEST(FilterSql, RelativeFolderIsHeldAsWholeComponents) {
  // The needle is lower-cased in full, but the path only in its ASCII letters, so "/u/été" holds
  // the needle made from "ÉTÉ" and "/u/ÉTÉ" does not. An empty folder is held by the root alone:
  // "/" with a slash appended has two slashes in a row, and "/u/" has not.
  const std::string docs = *relative_folder_needle("Documents");
  const struct {
    std::string path;
    std::string needle;
    bool held;
  } cases[] = {
      {"/u/Documents", docs, true},  // the last component: "/" is appended
      {"/u/DOCUMENTS/x", docs, true},
      {"/Documents", docs, true},
      {"/u/Documents2019/x", docs, false},
      {"/u/MyDocuments", docs, false},
      {"/u/Docs", docs, false},
      {"/u/site/css/x", *relative_folder_needle("site/css"), true},
      {"/u/site/cssx", *relative_folder_needle("site/css"), false},
      {"/u/ÉTÉ", *relative_folder_needle("ÉTÉ"), false},  // only ASCII capitals of the path fold
      {"/u/été", *relative_folder_needle("ÉTÉ"), true},
      {"/", *relative_folder_needle(""), true},
      {"/u", *relative_folder_needle(""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_relative_folder(c.path, c.needle), c.held) << c.path << " " << c.needle;
  // Every offset of the folder within the path, at its end and before more.
  for (size_t pad = 0; pad < 20; ++pad) {
    // The head is 1 to 20 characters long, so the folder starts at each of those offsets in turn.
    // The tails put the match at the very end of the path, where the appended slash closes it, and
    // before further components.
    const std::string head = "/" + std::string(pad, 'p');
    for (const char* tail : {"", "/more", "/x/y/z/and/more"}) {
      EXPECT_TRUE(holds_relative_folder(head + "/DocUments" + tail, docs)) << pad << tail;
      // Near misses: one differs in the last letter only, the next lacks it. Both agree with the
      // needle for most of its length and must still be refused.
      EXPECT_FALSE(holds_relative_folder(head + "/Documentz" + tail, docs)) << pad << tail;
      EXPECT_FALSE(holds_relative_folder(head + "x/Document" + tail, docs)) << pad << tail;
    }
  }
}

// The clauses run against a walked tree: which entries each filter keeps.
class FilterSqlIndexTest : public SearchIndexTest {
 protected:
  // Returns the paths a filter keeps, sorted, in the form the fixture's rel() gives them.
  std::vector<std::string> matching(const query::Filters& filters) {
    SqlValues values;
    // "WHERE 1" gives the fragment's leading " AND " something to attach to, so an empty filter is
    // valid too and keeps every row. The CASE stops entries directly under "/" from getting a
    // double slash. Building this string also fills the values, so it must come before they are
    // bound.
    std::string sql =
        "SELECT (CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name) AS p "
        "FROM files f JOIN dirs d ON d.id = f.dir WHERE 1" +
        filter_sql(filters, values, false) + " ORDER BY p";
    std::vector<std::string> out;
    auto s = reader().prepare(sql);
    EXPECT_TRUE(s) << s.error();
    EXPECT_TRUE(bind_values(*s, values));
    while (s->step().value_or(false)) out.push_back(rel(s->column_text(0)));
    return out;
  }
};

TEST_F(FilterSqlIndexTest, WhatEachFilterKeeps) {
  const int64_t now = now_secs();
  file("Users/me/Documents/a.md", "12345", now - 10);
  // Three days is well outside the one-day filter below. The capital extension must still be found
  // by the filter for "txt".
  file("Users/me/Documents/old/b.TXT", "1", now - 3 * 86400);
  file("Users/me/Documents2019/c.md", "123");
  file("Users/me/Projects/site/css/main.css", std::string(2000, 'x'));
  // Written without content, so this file and the two text files below have size 0 and are what
  // the "at most 0 bytes" filter keeps.
  file("Users/me/MyProjects/d.md");
  file("Users/me/work/reports/q1.txt");
  // The same two components in reverse order, which "Work/Reports" must not match.
  file("Users/me/reports/work/q2.txt");
  // A folder with an extension: the extension filters keep it, but a size filter never does, as
  // each size clause asks for is_dir = 0.
  folder("Users/me/Projects/empty.md");
  scan();
  const std::string docs = at("Users/me/Documents");
  query::Filters md_folders;
  md_folders.folders_only = true;
  md_folders.extensions = {"md"};
  query::Filters big = with_size(SizeOp::Ge, 1000);
  // Saturates to the signed maximum, and no file is larger than that.
  query::Filters huge = with_size(SizeOp::Gt, std::numeric_limits<uint64_t>::max());
  query::Filters empty_files = with_size(SizeOp::Le, 0);
  query::Filters txt;
  txt.extensions = {"txt"};
  query::Filters recent_texts = with_age(86400);
  recent_texts.extensions = {"md", "txt"};

  // Folder filters test the path of the directory an entry lies in. So Documents/old is listed
  // under Documents, but Documents itself is not, as its own row belongs to the directory above.
  const std::pair<query::Filters, std::vector<std::string>> cases[] = {
      {md_folders, {"Users/me/Projects/empty.md"}},
      {big, {"Users/me/Projects/site/css/main.css"}},
      {huge, {}},  // not every file: the bound does not wrap to -1
      {empty_files, {"Users/me/MyProjects/d.md", "Users/me/reports/work/q2.txt", "Users/me/work/reports/q1.txt"}},
      {txt, {"Users/me/Documents/old/b.TXT", "Users/me/reports/work/q2.txt", "Users/me/work/reports/q1.txt"}},
      {recent_texts,
       {"Users/me/Documents/a.md", "Users/me/Documents2019/c.md", "Users/me/MyProjects/d.md",
        "Users/me/Projects/empty.md", "Users/me/reports/work/q2.txt", "Users/me/work/reports/q1.txt"}},
      {with_folder(docs + "/"), {"Users/me/Documents/a.md", "Users/me/Documents/old", "Users/me/Documents/old/b.TXT"}},
      {with_folder("projects"),
       {"Users/me/Projects/empty.md", "Users/me/Projects/site", "Users/me/Projects/site/css",
        "Users/me/Projects/site/css/main.css"}},
      {with_folder("Work/Reports"), {"Users/me/work/reports/q1.txt"}},
      {with_folder("nowhere"), {}},
  };
  for (const auto& [filters, expected] : cases) {
    EXPECT_EQ(matching(filters), expected)
        << ::testing::PrintToString(filters.folder) << " " << ::testing::PrintToString(filters.extensions);
  }
}

TEST_F(FilterSqlIndexTest, ResolverJoinsDirectoryAndNameOncePerDirectory) {
  exec("INSERT INTO dirs(id, path) VALUES (1, '/'), (2, '/Users/me')");
  PathResolver paths(reader());
  EXPECT_EQ(paths.full(1, "hosts").value(), "/hosts");
  EXPECT_EQ(paths.full(2, "notes.txt").value(), "/Users/me/notes.txt");
  // With the row gone, a second lookup in this directory can succeed only if the first one kept
  // the path.
  exec("DELETE FROM dirs WHERE id = 2");
  EXPECT_EQ(paths.full(2, "other.txt").value(), "/Users/me/other.txt");  // from the cache

  auto missing = paths.full(3, "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "query returned no rows");
  exec("INSERT INTO dirs(id, path) VALUES (3, '/later')");
  EXPECT_EQ(paths.full(3, "x").value(), "/later/x");  // the failure was not cached
  // Both the found and the failed lookups must leave their statement reset, since an unfinished
  // one would keep a read transaction open.
  EXPECT_EQ(busy_statements(reader()), 0);

  // Many read at once; an id without a row is still reported by full().
  exec("INSERT INTO dirs(id, path) VALUES (4, '/four'), (5, '/five')");
  PathResolver batch(reader());
  // The repeated 4 and the absent 6 must not make the batch fail.
  ASSERT_TRUE(batch.prefetch({4, 5, 6, 4}));
  exec("DELETE FROM dirs WHERE id IN (4, 5)");
  EXPECT_EQ(batch.full(4, "a").value(), "/four/a");
  EXPECT_EQ(batch.full(5, "b").value(), "/five/b");
  EXPECT_FALSE(batch.full(6, "c"));
  EXPECT_EQ(busy_statements(reader()), 0);
}

// A mount point counts only as whole components, so /media/disk leaves /media/disk2 visible, and
// one match in the list is enough to hide a path. "/" and the empty string both cover everything.
TEST(OfflineVolumes, MountPathHidesItselfAndWhatIsBelow) {
  struct Case {
    std::vector<std::string> offline;
    std::string path;
    bool hidden;
  };
  const Case cases[] = {
      {{}, "/media/disk/a", false},
      {{"/media/disk"}, "/media/disk", true},
      {{"/media/disk"}, "/media/disk/a/b", true},
      {{"/media/disk"}, "/media/disk2/a", false},
      {{"/media/other", "/media/disk"}, "/media/disk/a", true},
      {{"/"}, "/anything", true},
      {{""}, "/anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(on_offline_volume(c.path, c.offline), c.hidden) << c.path << " " << ::testing::PrintToString(c.offline);
  }
}

}  // namespace
}  // namespace ferrow::db
