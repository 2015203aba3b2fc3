/*
 * Checks the full-text search over file bodies and the spelling suggestions drawn from its
 * vocabulary. Most tests create files, scan them into the index and then give them bodies; some
 * insert rows directly to reach states such as damaged text. Queries are parsed from text and run
 * on the fixture's reader connection, and hits are compared as relative paths in ranked order. A
 * search must also leave no statement unfinished on that reader when it fails or is interrupted,
 * because later searches use the same connection.
 */
#include "db/search_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "search_fixture.h"

namespace ferrow::db {
namespace {

class SearchContentTest : public SearchIndexTest {
 protected:
  // Hands back the whole result for tests that look at totals, scores or errors; paths() reduces
  // it to an ordered list.
  Result<ContentResults> search(std::string_view text, size_t limit = 100, std::vector<std::string> offline = {}) {
    return search_content(reader(), query::parse(text), limit, offline);
  }
  std::vector<std::string> paths(std::string_view text, size_t limit = 100, std::vector<std::string> offline = {}) {
    auto r = search(text, limit, std::move(offline));
    EXPECT_TRUE(r) << text << ": " << r.error();
    std::vector<std::string> out;
    if (r) {
      // The order of the hits is kept, so comparing the list also checks the ranking.
      for (const auto& h : r->hits) out.push_back(rel(h.path));
    }
    return out;
  }
  // n files dir/d0000.txt ... whose bodies hold `word`; body(i) gives the rest.
  template <class Body>
  void documents(const std::string& dir, int n, Body body) {
    char name[32];
    for (int i = 0; i < n; ++i) {
      // Four padded digits make path order equal to number order for up to 10000 files.
      std::snprintf(name, sizeof name, "/d%04d.txt", i);
      file(dir + name, "x");
    }
    scan();
    // One transaction around all the bodies saves a commit for each document.
    exec("BEGIN");
    for (int i = 0; i < n; ++i) {
      std::snprintf(name, sizeof name, "/d%04d.txt", i);
      index_text(dir + name, body(i));
    }
    exec("COMMIT");
  }
};

TEST_F(SearchContentTest, NoTermsOrNameQueriesRunNoStatement) {
  file("a.txt", "x");
  scan();
  index_text("a.txt", "report alpha");
  // The interrupter is there to make any statement on this reader fail, so a successful empty
  // result shows that the search returned before it ran one. The body contains "report", so a
  // query that did run could find it.
  Interrupter every_statement(reader());
  for (const char* text : {"", "   ", "name:report", "report kind:folder", "ext:txt", "in:docs size:>1"}) {
    auto r = search(text);
    ASSERT_TRUE(r) << text << ": " << r.error();
    EXPECT_TRUE(r->hits.empty()) << text;
    EXPECT_EQ(r->total, 0u) << text;
  }
}

TEST_F(SearchContentTest, RankedByScoreThenPath) {
  file("r/one.txt", "12345", 1000);
  file("r/two.txt");
  file("r/b.txt");
  // b.txt comes before a.txt here and when the bodies are added, so insertion order cannot pass
  // for the path order expected of the tie.
  file("r/a.txt");
  file("r/none.txt");
  file("r/dir/x");
  scan();
  index_text("r/one.txt", "apple apple apple");
  index_text("r/two.txt", "apple banana cherry");
  index_text("r/b.txt", "apple kiwi");
  index_text("r/a.txt", "apple kiwi");
  index_text("r/none.txt", "banana");
  auto r = search("apple");
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> got;
  for (const auto& h : r->hits) got.push_back(rel(h.path));
  // one.txt has the word three times. a.txt and b.txt hold it once in two words and tie, so the
  // path decides; two.txt holds it once in three words, and the longer body scores lower.
  EXPECT_EQ(got, (std::vector<std::string>{"r/one.txt", "r/a.txt", "r/b.txt", "r/two.txt"}));
  EXPECT_EQ(r->total, 4u);
  // FTS5's bm25 is lower for better matches, so the sign is turned to make a higher score the
  // better one.
  EXPECT_GT(r->hits[0].score, r->hits[1].score);
  EXPECT_EQ(r->hits[1].score, r->hits[2].score);
  EXPECT_GT(r->hits[2].score, r->hits[3].score);
  EXPECT_GT(r->hits[3].score, 0);  // the negated bm25
  EXPECT_EQ(r->hits[0].name, "one.txt");
  EXPECT_EQ(r->hits[0].size, 5);
  EXPECT_EQ(r->hits[0].mtime, 1000);
  EXPECT_EQ(paths("appl"), got);                       // the last term is a prefix from 3 characters on
  EXPECT_EQ(paths("ap"), std::vector<std::string>{});  // but not below
  // Separate words must all occur, in any order; a quoted phrase needs them side by side in the
  // order given.
  EXPECT_EQ(paths("kiwi apple"), (std::vector<std::string>{"r/a.txt", "r/b.txt"}));
  EXPECT_EQ(paths("\"apple kiwi\""), (std::vector<std::string>{"r/a.txt", "r/b.txt"}));
  EXPECT_EQ(paths("\"kiwi apple\""), std::vector<std::string>{});
}

TEST_F(SearchContentTest, TotalCountsTheRowsReadBeyondTheLimit) {
  // Longer bodies score lower, so every score differs and SQL's order holds.
  documents("bulk", 1000, [](int i) {
    std::string body = "common";
    for (int k = 0; k < i; ++k) body += " filler";
    return body;
  });
  auto r = search("common", 100);
  ASSERT_TRUE(r) << r.error();
  // All 1000 bodies match, but the search reads only 50 rows more than the limit, so the total is
  // 100 + 50. It is a count of rows read, not of all matches.
  EXPECT_EQ(r->total, 150u);
  ASSERT_EQ(r->hits.size(), 100u);
  EXPECT_EQ(rel(r->hits.front().path), "bulk/d0000.txt");
  EXPECT_EQ(rel(r->hits.back().path), "bulk/d0099.txt");
  for (size_t i = 1; i < r->hits.size(); ++i) EXPECT_GT(r->hits[i - 1].score, r->hits[i].score);

  auto in_folder = search("common in:" + at("bulk"), 10);
  ASSERT_TRUE(in_folder) << in_folder.error();
  // The same margin holds with a folder filter: 10 + 50.
  EXPECT_EQ(in_folder->total, 60u);
  EXPECT_EQ(rel(in_folder->hits.back().path), "bulk/d0009.txt");
}

TEST_F(SearchContentTest, TieAtTheCutIsDecidedByFullPath) {
  // Equal bodies score equally; the smallest path gets the largest id, the
  // row SQLite would most likely leave out if the plain order decided.
  char name[32];
  for (int i = 1; i <= 150; ++i) {
    std::snprintf(name, sizeof name, "tie/f%03d.txt", i);
    file(name);
  }
  scan();
  // Added in a second scan so that it gets its id after the other 150 files.
  file("tie/f000.txt");
  scan();
  exec("BEGIN");
  for (int i = 0; i <= 150; ++i) {
    std::snprintf(name, sizeof name, "tie/f%03d.txt", i);
    index_text(name, "same words here");
  }
  exec("COMMIT");
  auto r = search("same", 100);
  ASSERT_TRUE(r) << r.error();
  // 151 bodies match and 150 rows are read, so exactly one is left out. For f000.txt to come
  // first, the path must take part in the order before the cut, not only in a sort of the rows
  // already read.
  EXPECT_EQ(r->total, 150u);
  std::vector<std::string> got;
  std::vector<std::string> first_paths;
  for (const auto& h : r->hits) got.push_back(rel(h.path));
  for (int i = 0; i < 100; ++i) {
    std::snprintf(name, sizeof name, "tie/f%03d.txt", i);
    first_paths.push_back(name);
  }
  EXPECT_EQ(got, first_paths);
}

TEST_F(SearchContentTest, FiltersNarrowTheMatches) {
  // The folders are near misses of each other: Documents2019 begins with Documents, and MyProjects
  // ends with Projects. A filter that compared plain prefixes or suffixes would let them in.
  for (const char* f : {"Users/me/Projects/x.txt", "Users/me/Projects/site/y.md", "Users/me/MyProjects/z.txt",
                        "Users/me/Documents/w.txt", "Users/me/Documents2019/v.txt"}) {
    file(f, "x");
  }
  file("Users/me/Documents/big.pdf", std::string(5000, 'x'));
  scan();
  for (const char* f : {"Users/me/Projects/x.txt", "Users/me/Projects/site/y.md", "Users/me/MyProjects/z.txt",
                        "Users/me/Documents/w.txt", "Users/me/Documents2019/v.txt", "Users/me/Documents/big.pdf"}) {
    index_text(f, "alpha");
  }
  // Every body is the same, so scores tie and the expected lists are in path order. An absolute
  // folder may end in a slash; a relative one matches whole folder names in any case, at any
  // depth. A size too large for 64 bits gives no hits instead of an error.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"alpha in:" + at("Users/me/Documents/"), {"Users/me/Documents/big.pdf", "Users/me/Documents/w.txt"}},
      {"alpha in:projects", {"Users/me/Projects/site/y.md", "Users/me/Projects/x.txt"}},
      {"alpha in:Projects/Site", {"Users/me/Projects/site/y.md"}},
      {"alpha ext:md ext:pdf", {"Users/me/Documents/big.pdf", "Users/me/Projects/site/y.md"}},
      {"alpha size:>1k", {"Users/me/Documents/big.pdf"}},
      {"alpha size:>99999999999999999999999", {}},
      {"alpha in:nowhere", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(paths(text), expected) << text;
}

TEST_F(SearchContentTest, OfflineVolumesHideTheirHits) {
  for (const char* f : {"Volumes/Disk/a.txt", "Volumes/Disk/sub/b.txt", "Volumes/Disk2/c.txt", "home/d.txt"}) {
    file(f, "x");
  }
  scan();
  for (const char* f : {"Volumes/Disk/a.txt", "Volumes/Disk/sub/b.txt", "Volumes/Disk2/c.txt", "home/d.txt"}) {
    index_text(f, "alpha");
  }
  struct Case {
    std::vector<std::string> offline;
    std::vector<std::string> paths;
  };
  // An offline path hides itself and what lies below it, so Disk does not hide Disk2. Both "/" and
  // the empty path hide everything.
  const Case cases[] = {
      {{}, {"Volumes/Disk/a.txt", "Volumes/Disk/sub/b.txt", "Volumes/Disk2/c.txt", "home/d.txt"}},
      {{at("Volumes/Disk")}, {"Volumes/Disk2/c.txt", "home/d.txt"}},
      {{at("Volumes/Disk/a.txt")}, {"Volumes/Disk/sub/b.txt", "Volumes/Disk2/c.txt", "home/d.txt"}},
      {{"/"}, {}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    auto r = search("alpha", 100, c.offline);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> got;
    for (const auto& h : r->hits) got.push_back(rel(h.path));
    EXPECT_EQ(got, c.paths) << ::testing::PrintToString(c.offline);
    EXPECT_EQ(r->total, c.paths.size());
  }
  // Hits dropped as offline still took their place among the rows read.
  auto r = search("alpha", 1, {at("Volumes/Disk")});
  ASSERT_TRUE(r);
  // A limit of 1 allows 51 rows, so all four matches are read. Two are on the offline volume, and
  // the total counts the two that remain, though only one can be returned.
  EXPECT_EQ(r->total, 2u);
}

TEST_F(SearchContentTest, ExcerptsMarkTheQueryWords) {
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) file(f, "x");
  scan();
  index_text("a.txt", "the reporting quarter ends with alpha");
  index_text("b.txt", "alpha beta gamma gammas");
  // Writes the searchable body without a texts row, so the file is found but has nothing to cut an
  // excerpt from.
  exec("INSERT INTO bodies(rowid, body) VALUES (" + std::to_string(id_of("c.txt")) + ", 'alpha without text')");
  exec("INSERT INTO bodies(rowid, body) VALUES (" + std::to_string(id_of("d.txt")) + ", 'alpha damaged')");
  exec("INSERT INTO texts(id, z) VALUES (" + std::to_string(id_of("d.txt")) + ", x'ffffffff')");

  auto excerpt_of = [&](std::string_view text, std::string_view path) {
    auto r = search(text);
    EXPECT_TRUE(r) << r.error();
    for (const auto& h : r.value_or(ContentResults{}).hits) {
      if (rel(h.path) == path) return h.excerpt;
    }
    // Records a failure without returning, so a missing hit cannot pass for a hit whose excerpt is
    // empty.
    ADD_FAILURE() << path << " not found for " << text;
    return std::string();
  };
  // two words: the second also matches as a prefix
  std::string two = excerpt_of("alpha rep", "a.txt");
  EXPECT_NE(two.find("\x02reporting\x03"), std::string::npos) << two;
  // The literal is split because a hex escape takes in every hex digit after it: "\x02alpha" in
  // one piece would read the "a" as part of the number. The "r" of reporting and the "g" of gamma
  // are not hex digits and need no split.
  EXPECT_NE(two.find("\x02"
                     "alpha\x03"),
            std::string::npos)
      << two;
  // a phrase and a word: the word, then the phrase's words, none a prefix
  std::string phrase = excerpt_of("\"alpha beta\" gamma", "b.txt");
  EXPECT_NE(phrase.find("\x02"
                        "alpha\x03 \x02"
                        "beta\x03 \x02gamma\x03 gammas"),
            std::string::npos)
      << phrase;
  EXPECT_EQ(excerpt_of("alpha", "c.txt"), "");  // no stored text
  EXPECT_EQ(excerpt_of("alpha", "d.txt"), "");  // stored text that does not decompress

  // Text in place of a blob is a wrong column type. That fails the whole search, unlike a blob
  // that does not decompress, which only leaves its excerpt empty.
  exec("UPDATE texts SET z = 'plain text' WHERE id = " + std::to_string(id_of("d.txt")));
  auto r = search("alpha");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Blob"), std::string::npos) << r.error();
  // A statement left unfinished after the error would keep its read transaction open and hold the
  // reader at an old state of the database.
  EXPECT_EQ(busy_statements(reader()), 0);
}

TEST_F(SearchContentTest, MissingDirectoryRowFailsTheSearch) {
  // Folder id 9999 has no dirs row. The insert goes through all the same, which makes a hit whose
  // path cannot be built.
  exec(
      "INSERT INTO files(id, dir, name, ext, is_dir, size, mtime, dev, ino) VALUES (7, 9999, 'o.txt', 'txt', 0, 0, 0, "
      "0, 0)");
  exec("INSERT INTO bodies(rowid, body) VALUES (7, 'orphan')");
  auto r = search("orphan");
  ASSERT_FALSE(r);
  // Without a folder filter the missing folder is an error for the whole search; the hit is not
  // silently left out.
  EXPECT_EQ(r.error(), "query returned no rows");
  auto joined = search("orphan in:/x");  // the join finds no directory: no hit to fail on
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_TRUE(joined->hits.empty());
}

TEST_F(SearchContentTest, InterruptionEndsTheSearchAndTheNextSeesTheNewestCommit) {
  file("a.txt", "x");
  scan();
  index_text("a.txt", "alpha words");
  // Interrupted while it first opens the full-text table, a connection
  // reports "vtable constructor failed: bodies" instead; the pooled readers
  // have opened it long before.
  ASSERT_EQ(paths("alpha"), std::vector<std::string>{"a.txt"});
  // Covers the plain query and the one that joins the folders, as each must report the
  // interruption and end its statement.
  for (const char* text : {"alpha", "alpha in:somewhere"}) {
    Interrupter soon(reader(), 10);
    auto r = search(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), "interrupted");
    EXPECT_EQ(busy_statements(reader()), 0);
  }
  {
    Interrupter soon(reader(), 10);
    auto s = suggest(reader(), "alpah");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "interrupted");
  }
  file("b.txt", "x");
  scan();
  index_text("b.txt", "alpha alpha");
  // The reader was interrupted three times and must still see the new commit. b.txt leads because
  // it has the word twice in two words, a.txt once.
  EXPECT_EQ(paths("alpha"), (std::vector<std::string>{"b.txt", "a.txt"}));
  EXPECT_EQ(suggest(reader(), "alphx").value(), "alpha");
}

// Excerpts are made outside SQLite: a search overtaken among them stops at
// the next hit instead of making the rest.
TEST_F(SearchContentTest, OvertakenSearchStopsBetweenExcerpts) {
  documents("docs", 5, [](int) { return std::string("alpha"); });
  int asked = 0;
  // The callback answers false for the first n calls and true from then on, counting in the shared
  // variable, which is why it is reset before the second search.
  auto overtaken_at = [&](int n) {
    return [&asked, n] { return ++asked > n; };
  };
  auto r = search_content(reader(), query::parse("alpha"), 100, {}, overtaken_at(2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "interrupted");
  // Two hits were let through and the third question stopped the search, so nothing was asked
  // after the answer turned true.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(busy_statements(reader()), 0);
  asked = 0;
  // Five refusals are enough for five hits, so the search asks at most once for each of them.
  auto whole = search_content(reader(), query::parse("alpha"), 100, {}, overtaken_at(5));
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->hits.size(), 5u);
}

TEST_F(SearchContentTest, SuggestionFromTheVocabulary) {
  // Suggestions need only the vocabulary of bodies, so no files rows are made. By documents, bell
  // and bill are in 3, fish in 2 and the other words in 1; the expected choices rest on these
  // counts.
  exec(
      "INSERT INTO bodies(rowid, body) VALUES "
      "(1, 'report ball bell bill fish fash documents reports'), (2, 'bell bill fish'), (3, 'bell bill')");
  struct Case {
    std::string term;
    std::optional<std::string> word;
  };
  // Closeness is checked first, then the number of documents, then byte order. "repxrtz" is two
  // edits from "report" but has only 7 characters, so it gets nothing. The last case starts with
  // the highest code point, which no character follows; it must give no word and no error.
  const Case cases[] = {
      {"reprot", "report"},        // one transposition
      {"bxll", "bell"},            // ball, bell and bill at distance 1: bell and bill in more documents, bell smaller
      {"ball", "bell"},            // the term itself is not offered
      {"fxsh", "fish"},            // more documents beat smaller bytes (fash)
      {"dokumants", "documents"},  // from 8 characters on, distance 2
      {"repxrtz", std::nullopt},   // distance 2 below 8 characters
      {"xall", std::nullopt},      // only words with the same first character
      {"\U0010FFFFabc", std::nullopt},
  };
  for (const auto& c : cases) {
    auto s = suggest(reader(), c.term);
    ASSERT_TRUE(s) << c.term << ": " << s.error();
    EXPECT_EQ(*s, c.word) << c.term;
  }
  Interrupter every_statement(reader());
  EXPECT_EQ(suggest(reader(), "rep").value(), std::nullopt);  // 3 characters: not looked up
}

}  // namespace
}  // namespace ferrow::db
