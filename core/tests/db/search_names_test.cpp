#include "db/search_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "db/filter_sql.h"
#include "search_fixture.h"
#include "util/unicode.h"

namespace ferrow::db {
namespace {

using rank::MatchKind;

struct Hit {
  std::string path;  // relative to the tree
  MatchKind kind;
  bool operator==(const Hit&) const = default;
};

void PrintTo(const Hit& h, std::ostream* os) { *os << h.path << " (" << rank::kind_name(h.kind) << ")"; }

class SearchNamesTest : public SearchIndexTest {
 protected:
  Result<NameResults> search(std::string_view text, size_t limit = 200, std::vector<std::string> offline = {}) {
    return search_names(reader(), query::parse(text), limit, offline);
  }
  std::vector<Hit> hits(std::string_view text, size_t limit = 200, std::vector<std::string> offline = {}) {
    auto r = search(text, limit, std::move(offline));
    EXPECT_TRUE(r) << text << ": " << r.error();
    std::vector<Hit> out;
    if (r) {
      for (const auto& h : r->hits) out.push_back({rel(h.path), h.kind});
    }
    return out;
  }
  std::vector<std::string> paths(std::string_view text, size_t limit = 200, std::vector<std::string> offline = {}) {
    std::vector<std::string> out;
    for (const auto& h : hits(text, limit, std::move(offline))) out.push_back(h.path);
    return out;
  }

  // The tree most cases search.
  void build_tree() {
    for (const char* f :
         {"docs/report", "docs/Report", "docs/report.pdf", "docs/report.tar.gz", "docs/my_report_2024.txt",
          "docs/annual-report.md", "docs/xreportx.txt", "docs/portfolio.txt", "docs/reports/inner.txt",
          "Users/me/Documents/report.txt", "Users/me/Documents2019/report.txt", "Users/me/Projects/site/css/report.css",
          "Users/me/MyProjects/report.md", "Volumes/Disk/report.txt", "Volumes/Disk2/report.txt"}) {
      file(f, "x");
    }
    scan();
  }
};

TEST_F(SearchNamesTest, KindsAndOrderComeFromTheMatchNotTheStatement) {
  build_tree();
  auto r = search("report", 200);
  ASSERT_TRUE(r) << r.error();
  std::vector<Hit> got;
  for (const auto& h : r->hits) got.push_back({rel(h.path), h.kind});
  const std::vector<Hit> expected = {
      {"docs/Report", MatchKind::Exact},  // equal keys: the path decides
      {"docs/report", MatchKind::Exact},
      {"Users/me/MyProjects/report.md", MatchKind::Exact},  // the stem matches: shorter names first
      {"Users/me/Projects/site/css/report.css", MatchKind::Exact},
      {"docs/report.pdf", MatchKind::Exact},
      {"Users/me/Documents/report.txt", MatchKind::Exact},
      {"Users/me/Documents2019/report.txt", MatchKind::Exact},
      {"Volumes/Disk/report.txt", MatchKind::Exact},
      {"Volumes/Disk2/report.txt", MatchKind::Exact},
      {"docs/reports", MatchKind::Prefix},
      {"docs/report.tar.gz", MatchKind::Prefix},
      {"docs/annual-report.md", MatchKind::Word},
      {"docs/my_report_2024.txt", MatchKind::Word},
      {"docs/xreportx.txt", MatchKind::Substring},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(r->total, expected.size());  // each found by several statements, counted once
  EXPECT_FALSE(r->more);
  const NameHit& folder = r->hits[9];
  EXPECT_TRUE(folder.is_dir);
  EXPECT_EQ(folder.name, "reports");
  EXPECT_EQ(folder.size, 0);
  EXPECT_EQ(r->hits[4].size, 1);
  EXPECT_EQ(r->hits[4].path, at("docs/report.pdf"));
}

TEST_F(SearchNamesTest, EveryStatementFormWithFilters) {
  build_tree();
  const std::string docs = at("docs");
  struct Case {
    std::string query;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      // exact, prefix and trigram narrowed by a filter without dirs
      {"report ext:pdf", {"docs/report.pdf"}},
      {"eport ext:md", {"Users/me/MyProjects/report.md", "docs/annual-report.md"}},
      // the same with the folder join
      {"report in:" + docs,
       {"docs/Report", "docs/report", "docs/report.pdf", "docs/reports", "docs/report.tar.gz", "docs/annual-report.md",
        "docs/my_report_2024.txt", "docs/xreportx.txt"}},
      {"report in:" + docs + " kind:folder", {"docs/reports"}},
      // fuzzy, with a filter and with the join
      {"reprot ext:css", {"Users/me/Projects/site/css/report.css"}},
      {"reprot in:" + at("Users/me/Documents"), {"Users/me/Documents/report.txt"}},
      // a relative folder: a set of directories, not a clause
      {"report in:documents", {"Users/me/Documents/report.txt"}},
      {"rep in:projects", {"Users/me/Projects/site/css/report.css"}},
      {"report in:site/css", {"Users/me/Projects/site/css/report.css"}},
      {"report in:nowhere", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths(c.query), c.paths) << c.query;
}

TEST_F(SearchNamesTest, WildcardsInTheTextMatchThemselves) {
  for (const char* f : {"a%.txt", "a%1.txt", "a_1.txt", "a\\1.txt", "abc.txt", "a.txt"}) file(f);
  scan();
  // Two characters: only the exact and prefix statements run, and their
  // patterns would bring in abc.txt (a word match) if the text were not escaped.
  const std::pair<std::string, std::vector<Hit>> cases[] = {
      {"a%", {{"a%.txt", MatchKind::Exact}, {"a%1.txt", MatchKind::Prefix}}},
      {"a_", {{"a_1.txt", MatchKind::Prefix}}},
      {"a\\", {{"a\\1.txt", MatchKind::Prefix}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(hits(text), expected) << text;
}

TEST_F(SearchNamesTest, ShortTextRunsNoTrigramOrFuzzyStage) {
  build_tree();
  EXPECT_EQ(paths("rt"), std::vector<std::string>{});  // report holds it, but not at the start
  EXPECT_EQ(paths("po"), std::vector<std::string>{"docs/portfolio.txt"});
}

TEST_F(SearchNamesTest, FuzzyStageOnlyWhenFewNamesScored) {
  for (int i = 0; i < 9; ++i) file("z/zeta" + std::to_string(i) + ".txt");
  file("z/zetb.txt");  // one edit away: found only by the fuzzy windows
  scan();
  auto few = hits("zeta");
  ASSERT_EQ(few.size(), 10u);
  EXPECT_EQ(few.back(), (Hit{"z/zetb.txt", MatchKind::Fuzzy}));

  file("z/zeta9.txt");
  scan();
  auto many = paths("zeta");
  EXPECT_EQ(many.size(), 10u);
  EXPECT_EQ(std::count(many.begin(), many.end(), "z/zetb.txt"), 0);
}

TEST_F(SearchNamesTest, RowCapSetsMore) {
  for (int i = 0; i < 1500; ++i) file("bulk/cap" + std::to_string(10000 + i) + ".txt");
  scan();
  auto exactly = search("cap", 20);
  ASSERT_TRUE(exactly) << exactly.error();
  EXPECT_TRUE(exactly->more);  // a statement reached 1,500 rows
  EXPECT_EQ(exactly->total, 1500u);
  ASSERT_EQ(exactly->hits.size(), 20u);
  EXPECT_EQ(rel(exactly->hits[0].path), "bulk/cap10000.txt");
  EXPECT_EQ(rel(exactly->hits[19].path), "bulk/cap10019.txt");

  ASSERT_TRUE(conn().exec("DELETE FROM files WHERE name = 'cap11499.txt'"));
  auto fewer = search("cap", 20);
  ASSERT_TRUE(fewer) << fewer.error();
  EXPECT_FALSE(fewer->more);
  EXPECT_EQ(fewer->total, 1499u);
  EXPECT_EQ(busy_statements(reader()), 0);
}

TEST_F(SearchNamesTest, RowsOutsideTheRelativeFolderAreNotCounted) {
  for (int i = 0; i < 1600; ++i) file("bulk/cap" + std::to_string(10000 + i) + ".txt");
  for (int i = 0; i < 3; ++i) file("mine/cap" + std::to_string(i) + ".txt");
  scan();
  auto r = search("cap in:mine", 200);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->more);
  EXPECT_EQ(r->total, 3u);
  std::vector<std::string> got;
  for (const auto& h : r->hits) got.push_back(rel(h.path));
  EXPECT_EQ(got, (std::vector<std::string>{"mine/cap0.txt", "mine/cap1.txt", "mine/cap2.txt"}));
}

TEST_F(SearchNamesTest, TiesAtTheCutAreDecidedByPath) {
  for (const char* d : {"c", "a", "e", "b", "d"}) file(std::string(d) + "/tie.txt");
  file("z/tie");  // exact with score 0: ahead of every tie.txt
  scan();
  auto r = search("tie", 3);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->total, 6u);
  std::vector<std::string> got;
  for (const auto& h : r->hits) got.push_back(rel(h.path));
  EXPECT_EQ(got, (std::vector<std::string>{"z/tie", "a/tie.txt", "b/tie.txt"}));
  EXPECT_EQ(paths("tie", 1), std::vector<std::string>{"z/tie"});
}

TEST_F(SearchNamesTest, OfflineVolumesHideTheirHits) {
  build_tree();
  auto all = search("report.txt");
  ASSERT_TRUE(all) << all.error();
  auto without = [&](std::string_view hidden) {
    std::vector<std::string> out;
    for (const auto& h : all->hits) {
      if (rel(h.path) != hidden) out.push_back(rel(h.path));
    }
    return out;
  };
  for (const std::string& offline : {at("Volumes/Disk"), at("Volumes/Disk/report.txt")}) {
    auto r = search("report.txt", 200, {"/elsewhere", offline});
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> got;
    for (const auto& h : r->hits) got.push_back(rel(h.path));
    EXPECT_EQ(got, without("Volumes/Disk/report.txt")) << offline;  // Disk2 stays
    EXPECT_EQ(r->total, all->total - 1) << offline;
  }
  for (const char* everything : {"/", ""}) {
    auto none = search("report", 200, {everything});
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->total, 0u) << everything;
    EXPECT_TRUE(none->hits.empty()) << everything;
  }
}

TEST_F(SearchNamesTest, FilterOnlyListsNewestFirst) {
  file("p/old.pdf", "x", 1000);
  file("p/b.pdf", "x", 3000);
  file("p/a.pdf", "x", 3000);
  file("p/new.pdf", "x", 5000);
  file("p/note.txt", "x", 9000);
  file("Volumes/Disk/gone.pdf", "x", 4000);
  scan();
  struct Case {
    std::string query;
    size_t limit;
    std::vector<std::string> paths;
    bool more;
  };
  const Case cases[] = {
      {"ext:pdf", 200, {"p/new.pdf", "Volumes/Disk/gone.pdf", "p/a.pdf", "p/b.pdf", "p/old.pdf"}, false},
      {"ext:pdf", 5, {"p/new.pdf", "Volumes/Disk/gone.pdf", "p/a.pdf", "p/b.pdf", "p/old.pdf"}, true},
      {"ext:pdf", 3, {"p/new.pdf", "Volumes/Disk/gone.pdf", "p/a.pdf"}, true},
      {"ext:pdf in:p", 200, {"p/new.pdf", "p/a.pdf", "p/b.pdf", "p/old.pdf"}, false},
      {"ext:pdf size:>99999999999999999999999", 200, {}, false},
      {"kind:folder in:volumes", 200, {"Volumes/Disk"}, false},
  };
  for (const auto& c : cases) {
    auto r = search(c.query, c.limit);
    ASSERT_TRUE(r) << c.query << ": " << r.error();
    std::vector<std::string> got;
    for (const auto& h : r->hits) {
      got.push_back(rel(h.path));
      EXPECT_EQ(h.kind, MatchKind::Exact);
    }
    EXPECT_EQ(got, c.paths) << c.query;
    EXPECT_EQ(r->total, got.size()) << c.query;
    EXPECT_EQ(r->more, c.more) << c.query;
  }
  auto offline = search("ext:pdf", 200, {at("Volumes/Disk")});
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->total, 4u);

  // names-only counts as a filter although it adds no clause: the newest
  // entries of the whole index.
  query::Query names_only;
  names_only.filters.names_only = true;
  auto everything = search_names(reader(), names_only, 200, {});
  ASSERT_TRUE(everything) << everything.error();
  EXPECT_EQ(everything->total, 10u);  // the tree itself, three folders and six files
  EXPECT_EQ(rel(everything->hits.back().path), "p/old.pdf");
}

TEST_F(SearchNamesTest, EmptyQueryRunsNoStatement) {
  build_tree();
  Interrupter every_statement(reader());
  for (const char* text : {"", "   "}) {
    auto r = search(text);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->hits.empty());
    EXPECT_EQ(r->total, 0u);
    EXPECT_FALSE(r->more);
  }
}

// The SQL of every statement a connection starts while it lives.
class StatementLog {
 public:
  explicit StatementLog(Connection& c) : db_(c.handle()) {
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* self, void* stmt, void*) {
          static_cast<StatementLog*>(self)->sql_.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
          return 0;
        },
        this);
  }
  ~StatementLog() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;
  const std::vector<std::string>& sql() const { return sql_; }

 private:
  sqlite3* db_;
  std::vector<std::string> sql_;
};

// Typed on the way to in:Documents, in:Doc names no folder yet: the answer is
// empty, and nothing but the directories is read to know it.
TEST_F(SearchNamesTest, AFolderNoDirectoryHoldsReadsNoEntry) {
  build_tree();
  for (const char* text : {"in:Doc", "report in:Doc", "ext:pdf in:nowhere", "reprot in:nowhere"}) {
    StatementLog log(reader());
    auto r = search(text);
    ASSERT_TRUE(r) << text << ": " << r.error();
    EXPECT_TRUE(r->hits.empty()) << text;
    EXPECT_EQ(r->total, 0u) << text;
    EXPECT_FALSE(r->more) << text;
    for (const auto& sql : log.sql()) {
      EXPECT_EQ(sql.find("files"), std::string::npos) << text << ": " << sql;
      EXPECT_EQ(sql.find("names"), std::string::npos) << text << ": " << sql;
    }
  }
}

// The reader keeps the directories of the last relative folder it searched
// in, and reads them again once the index has changed: through another
// connection or through its own.
TEST_F(SearchNamesTest, AKeptFolderSetFollowsTheIndex) {
  build_tree();
  EXPECT_EQ(paths("report in:documents"), std::vector<std::string>{"Users/me/Documents/report.txt"});
  file("x/Documents/report.md");
  scan();
  EXPECT_EQ(paths("report in:documents"),
            (std::vector<std::string>{"x/Documents/report.md", "Users/me/Documents/report.txt"}));

  auto on_writer = [&](std::string_view text) {
    auto r = search_names(conn(), query::parse(text), 200, {});
    EXPECT_TRUE(r) << r.error();
    std::vector<std::string> out;
    for (const auto& h : r.value_or(NameResults{}).hits) out.push_back(rel(h.path));
    return out;
  };
  EXPECT_EQ(on_writer("in:papers"), std::vector<std::string>{});
  exec("INSERT INTO dirs(path) VALUES ('" + at("y/Papers") + "')");
  exec("INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino) VALUES ((SELECT max(id) FROM dirs), "
       "'p.txt', 'txt', 0, 0, 0, 0, 0)");
  EXPECT_EQ(on_writer("in:papers"), std::vector<std::string>{"y/Papers/p.txt"});
}

TEST_F(SearchNamesTest, FilterOnlyLimitAboveTheCap) {
  for (int i = 0; i < 1501; ++i) file("bulk/f" + std::to_string(i) + ".dat");
  scan();
  auto r = search("ext:dat", 2000);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->hits.size(), 1500u);
  EXPECT_FALSE(r->more);  // below the limit
}

TEST_F(SearchNamesTest, InterruptionEndsTheSearchAndLeavesNoReadOpen) {
  build_tree();
  for (const char* text : {"report", "reprot", "report in:docs", "ext:pdf"}) {
    Interrupter soon(reader(), 10);
    auto r = search(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "interrupted") << text;
    EXPECT_EQ(busy_statements(reader()), 0) << text;
  }
  // Capped reads and failures leave nothing open either: the reader sees the
  // writer's newest commit.
  ASSERT_TRUE(search("report"));
  file("docs/report.new");
  scan();
  auto after = paths("report");
  EXPECT_EQ(std::count(after.begin(), after.end(), "docs/report.new"), 1);
}

TEST_F(SearchNamesTest, MissingDirectoryRowFailsTheSearch) {
  build_tree();
  exec(
      "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino) VALUES (9999, 'report.orphan', 'orphan', 0, 0, "
      "0, 0, 0)");
  auto r = search("report");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "query returned no rows");
  // Offline tests count an unresolved path as online; the hit itself still fails.
  EXPECT_FALSE(search("report", 200, {"/elsewhere"}));
}

// ---- answers that do not depend on the plan ---------------------------------

// Rows put straight into the index, bypassing the walker, so that their row
// ids (and their folders' ids) come in a chosen order.
class IndexedRowsTest : public SearchNamesTest {
 protected:
  void add_dirs(const std::vector<std::string>& paths) {
    exec("BEGIN");
    for (const auto& p : paths) {
      auto s = conn().prepare("INSERT OR IGNORE INTO dirs(path) VALUES (?1)");
      ASSERT_TRUE(s && s->bind_text(1, p) && s->run());
    }
    exec("COMMIT");
  }
  // Files in the order given (row ids ascend), their folders created as needed.
  void add_files(const std::vector<std::string>& paths, int64_t mtime = 1) {
    exec("BEGIN");
    for (const auto& path : paths) {
      auto [dir, name] = split_path(path);
      auto d = conn().prepare("INSERT OR IGNORE INTO dirs(path) VALUES (?1)");
      ASSERT_TRUE(d && d->bind_text(1, dir) && d->run());
      auto f = conn().prepare(
          "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino) "
          "VALUES ((SELECT id FROM dirs WHERE path = ?1), ?2, ?3, 0, 1, ?4, 0, 0)");
      ASSERT_TRUE(f && f->bind_text(1, dir) && f->bind_text(2, name) &&
                  f->bind_text(3, exclude::extension(name).value_or("")) && f->bind_int64(4, mtime) && f->run());
    }
    exec("COMMIT");
  }
  static std::vector<std::string> numbered(std::string_view head, int count, std::string_view tail) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%04d", i);
      out.push_back(std::string(head) + digits + std::string(tail));
    }
    return out;
  }
  // Every lookup index gone, then those named built.
  void keep_only(const std::set<std::string>& kept) {
    exec("DROP INDEX IF EXISTS files_name_rows");
    ASSERT_TRUE(add_lookup_indexes(conn()));
    for (const char* name : {"files_name", "files_name_covering", "files_recent"}) {
      if (!kept.contains(name)) exec(std::string("DROP INDEX ") + name);
    }
  }
  NameResults results(std::string_view text) {
    auto r = search(text);
    EXPECT_TRUE(r) << text << ": " << r.error();
    return r ? *r : NameResults{};
  }
};

// The capped statements keep a different set of rows when they read in table
// order (no name index: a first scan builds them at its end), or read equal
// names in folder order: `rep` would lose every better match in aa, `ab`
// would keep other ties.
TEST_F(IndexedRowsTest, AnswersDoNotDependOnTheLookupIndexes) {
  const int64_t now = now_secs();
  add_files(numbered("/t/zz/rep_long_name_", 1600, ".txt"), now - 3600);
  add_files(numbered("/t/aa/rep", 50, ".pdf"), now - 60);
  std::vector<std::string> folders = numbered("/t/d", 1600, "");
  add_dirs(std::vector<std::string>(folders.rbegin(), folders.rend()));  // folder ids against row ids
  add_files(numbered("/t/d", 1600, "/ab"));
  const std::string queries[] = {"rep",         "ab",  "rep ext:txt", "rep modified:1d",
                                 "rep in:/t/zz", "rep in:aa", "ab in:t", "rep_lnog"};
  // The index the schema creates with the table: the answers to match.
  keep_only({"files_name"});
  std::map<std::string, NameResults> expected;
  for (const auto& q : queries) expected[q] = results(q);
  EXPECT_EQ(expected["rep"].total, 1550u);
  EXPECT_EQ(expected["rep"].hits.front().path, "/t/aa/rep0000.pdf");
  EXPECT_EQ(expected["ab"].hits.front().path, "/t/d0000/ab");
  EXPECT_EQ(expected["ab"].hits.back().path, "/t/d0199/ab");

  const std::pair<std::string, std::function<void()>> index_sets[] = {
      {"none", [&] { keep_only({}); }},
      {"files_name_covering", [&] { keep_only({"files_name_covering"}); }},
      {"files_recent", [&] { keep_only({"files_recent"}); }},
      {"all", [&] { keep_only({"files_name", "files_name_covering", "files_recent"}); }},
      {"a name index without the row id",
       [&] {
         keep_only({});
         exec("CREATE INDEX files_name_rows ON files(name, dir, is_dir, size, mtime)");
       }},
  };
  for (const auto& [label, build] : index_sets) {
    build();
    for (const auto& q : queries) {
      NameResults got = results(q);
      EXPECT_EQ(got.hits, expected[q].hits) << label << ": " << q;
      EXPECT_EQ(got.total, expected[q].total) << label << ": " << q;
      EXPECT_EQ(got.more, expected[q].more) << label << ": " << q;
    }
  }
}

// With a relative folder each statement still reads only its first 15,000
// candidates (names in name order, matches by row id) and keeps those in the
// folders, whether the matches are narrowed by the folders' rows or the
// statement reads them itself (many rows in the folders, few matches).
TEST_F(IndexedRowsTest, RelativeFolderKeepsTheStatementsFirstRows) {
  add_files({"/t/early/mine/creportd.txt"});                 // matched early
  add_files(numbered("/t/big/report", 15000, "x.txt"));      // 15,000 prefix and text matches elsewhere
  add_files({"/t/mine/areportb.txt", "/t/mine/reportz.txt",  // beyond them in either order
             "/t/mine/report.txt", "/t/mine/report-a.txt"});
  auto sorted_paths = [&](std::string_view q) {
    auto got = paths(q);
    std::sort(got.begin(), got.end());
    return got;
  };
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"report in:mine", {"/t/early/mine/creportd.txt", "/t/mine/report-a.txt", "/t/mine/report.txt"}},
      {"report in:mine ext:txt", {"/t/early/mine/creportd.txt", "/t/mine/report-a.txt", "/t/mine/report.txt"}},
      {"reportd in:mine", {"/t/early/mine/creportd.txt"}},
      {"areport in:mine", {"/t/mine/areportb.txt"}},  // its own first match
      {"report in:nowhere", {}},
  };
  for (int fillers : {0, 300}) {
    add_files(numbered("/t/mine/filler", fillers, ""));
    for (const auto& [q, expected] : cases) EXPECT_EQ(sorted_paths(q), expected) << q << ", fillers " << fillers;
  }
}

// A filter-only search lists the newest entries that the filter-only
// statement and its folder clause keep, whether it gathers a small folder's
// files or walks time order, with or without the lookup indexes, and
// whatever the entries of equal time on either side of the limit; a
// directory whose path is not valid text but holds the folder's bytes takes
// its place in the statement's limit and is then left out.
TEST_F(IndexedRowsTest, FilterOnlyListsWhatTheStatementLists) {
  // More than a search gathers, all of one time, added against path order:
  // the path decides among them.
  const std::vector<std::string> big = numbered("/t/big/a/f", 5200, ".dat");
  add_files(std::vector<std::string>(big.rbegin(), big.rend()), 100);
  add_files(numbered("/t/big/b/g", 20, ".txt"), 150);
  add_files(numbered("/t/small/f", 30, ".dat"), 50);
  add_files({"/t/small/new.txt", "/t/Big/other/z.dat"}, 200);
  // the newest in their folder, in a path that is not valid text
  add_files(numbered("/u/odd/\xff/f", 3, ".dat"), 10);
  add_files(numbered("/u/odd/f", 3, ".dat"), 5);
  // The filter-only statement with its folder clause; the reader then drops
  // rows whose directory path is not valid text.
  auto by_the_clause = [&](const std::string& text, size_t limit) {
    const query::Query q = query::parse(text);
    SqlValues values;
    const std::string sql =
        "SELECT (CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name) AS p FROM files f "
        "JOIN dirs d ON d.id = f.dir WHERE 1" +
        filter_sql(q.filters, values, false) + " ORDER BY f.mtime DESC, p LIMIT ?";
    values.emplace_back(static_cast<int64_t>(limit));
    auto stmt = reader().prepare(sql);
    EXPECT_TRUE(stmt && bind_values(*stmt, values)) << sql;
    std::vector<std::string> out;
    while (stmt->step().value_or(false)) {
      std::string path(stmt->column_text(0));
      if (unicode::is_valid_utf8(path)) out.push_back(std::move(path));
    }
    return out;
  };
  const std::pair<std::string, size_t> cases[] = {
      {"in:big", 200},      {"in:BIG", 30},          {"ext:dat in:t", 200}, {"ext:txt in:big", 5},
      {"in:small", 200},    {"ext:dat in:small", 5}, {"in:small", 2},       {"size:>0 in:b", 200},
      {"in:a", 3},          {"in:odd", 2},           {"in:odd", 4},         {"in:big", 21},
      // no folder: the newest from the index of times, with the entries of
      // the time at the limit, or, with too many of them, the statement
      {"ext:txt", 1},       {"ext:txt", 5},          {"ext:txt", 3},        {"ext:dat", 200},
      {"size:>0", 24},
  };
  for (const auto& kept : std::vector<std::set<std::string>>{{}, {"files_recent"}, {"files_name", "files_recent"}}) {
    keep_only(kept);
    for (const auto& [text, limit] : cases) {
      const std::vector<std::string> expected = by_the_clause(text, limit);
      auto r = search(text, limit);
      ASSERT_TRUE(r) << text << ": " << r.error();
      std::vector<std::string> got;
      for (const auto& h : r->hits) got.push_back(h.path);
      EXPECT_EQ(got, expected) << text << " " << limit << ", indexes kept: " << kept.size();
      EXPECT_EQ(r->total, expected.size()) << text;
      EXPECT_EQ(r->more, expected.size() >= limit) << text;
    }
  }
}

// A first scan cancelled part way (as a pause does) answers as the index
// does once opened again.
TEST_F(SearchNamesTest, FirstScanCancelledPartWayAnswersAsAfterReopening) {
  // Walked zz, aa, then 00stop, whose listing raises cancel: `later` is not read.
  for (int i = 0; i < 1600; ++i) file("zz/rep_long_name_" + std::to_string(1000 + i) + ".txt");
  for (int i = 0; i < 50; ++i) file("aa/rep" + std::to_string(10 + i) + ".pdf");
  file("00stop/later/rep.txt");
  class CancelAtListing : public platform::FileSystem {
   public:
    CancelAtListing(std::string path, std::atomic<bool>& cancel) : path_(std::move(path)), cancel_(cancel) {}
    platform::OsResult<platform::FileStatus> lstat(const std::string& p) const override {
      return platform::real_fs().lstat(p);
    }
    platform::OsResult<platform::FileStatus> stat(const std::string& p) const override {
      return platform::real_fs().stat(p);
    }
    platform::OsResult<std::vector<std::string>> list_dir(const std::string& p) const override {
      if (p == path_) cancel_ = true;
      return platform::real_fs().list_dir(p);
    }
    platform::OsResult<std::unique_ptr<platform::OpenDir>> open_dir(const std::string& p) const override {
      if (p == path_) cancel_ = true;
      return platform::real_fs().open_dir(p);
    }

   private:
    std::string path_;
    std::atomic<bool>& cancel_;
  };
  std::atomic<bool> cancel{false};
  CancelAtListing fs(at("00stop"), cancel);
  exclude::Config config;
  config.roots = {root_};
  auto report = scan_roots(conn(), exclude::Rules(config), cancel, 100, Io{fs});
  ASSERT_TRUE(report) << report.error();
  ASSERT_TRUE(report->counts.cancelled);
  const std::string queries[] = {"rep", "rep ext:pdf", "rep in:aa", "ext:pdf"};
  std::map<std::string, NameResults> before;
  for (const auto& q : queries) before[q] = search(q).value();
  EXPECT_EQ(before["rep"].total, 1550u);  // 00stop/later/rep.txt, never read, would add an exact match
  EXPECT_EQ(rel(before["rep"].hits.front().path), "aa/rep10.pdf");

  reader_.reset();
  conn_.reset();
  auto writer = open(tmp_.join("index.sqlite"));
  ASSERT_TRUE(writer && migrate(*writer));
  auto again = open(tmp_.join("index.sqlite"));
  ASSERT_TRUE(again && again->exec("PRAGMA query_only=1;"));
  for (const auto& q : queries) {
    auto r = search_names(*again, query::parse(q), 200, {});
    ASSERT_TRUE(r) << q << ": " << r.error();
    EXPECT_EQ(r->hits, before[q].hits) << q;
    EXPECT_EQ(r->total, before[q].total) << q;
    EXPECT_EQ(r->more, before[q].more) << q;
  }
}

TEST(NameExpressions, TrigramAndFuzzyPieces) {
  EXPECT_EQ(trigram_expr("ab cde \"q\"x"), "\"cde\" AND \"\"\"q\"\"x\"");
  EXPECT_EQ(trigram_expr("ab cd"), "");
  EXPECT_EQ(trigram_expr("été  x"), "\"été\"");
  EXPECT_EQ(fuzzy_expr("abcd"), "\"abc\" OR \"bcd\"");
  // windows cross word boundaries, are sorted and unique
  EXPECT_EQ(fuzzy_expr("ab ab\u3000ab"), "\"aba\" OR \"bab\"");
  EXPECT_EQ(fuzzy_expr("ab"), "");
}

}  // namespace
}  // namespace ferrow::db
