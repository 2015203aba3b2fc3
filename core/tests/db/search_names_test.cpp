#include "db/search_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "search_fixture.h"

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
