/*
 * Pins down the kinds, scores and order that ranking gives to names. The normalize and stem tests
 * come first because exact matches are defined through both functions; the MatchName tests then
 * fix a kind and score for pairs of a normalized query and a name as stored. Those matches feed
 * sort_key and compare, and top_by_key uses the keys, then the paths, to pick the best items.
 * Besides the tables there is a sweep over all code points and two tests with seeded random data,
 * so a failure repeats on the next run. The tests share only constants and helpers, so they may
 * run in any order.
 */
#include "rank.h"

#include <gtest/gtest.h>

#include <random>

#include "util/unicode.h"

namespace ferrow::rank {
namespace {

// White space of every listed kind, Unicode spaces included, becomes one space between words and
// nothing at the ends, so a name of white space alone normalizes to the empty string. Lower-casing
// looks at no neighbours: a sigma at the end of a word gets the same form as one inside it.
TEST(Normalize, TrimsCollapsesAndLowerCasesEachCharacterAlone) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  Foo\t\u00A0 BAR  ", "foo bar"},
      {"a\u2028\u3000b\nc", "a b c"},
      {"\u3000 \t", ""},
      {"", ""},
      {"ΟΔΟΣ ΣΑΣ", "οδοσ σασ"},           // no final sigma
      {"İstanbul", "i\u0307stanbul"},      // full mapping, longer than the input
      {"Straße.PDF", "straße.pdf"},
      {"\u212A", "k"},                     // Kelvin sign
      {"a\u200Bb", "a\u200Bb"},            // zero-width space is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.in), c.out) << c.in;
}

// Only a dot at index 0 is kept from cutting. In "..x" the last dot is at index 1, so the stem is
// "."; in ".zshrc" it is at index 0, so the whole name stays.
TEST(Stem, CutsAtTheLastDotUnlessItLeads) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"archive.tar.gz", "archive.tar"}, {".zshrc", ".zshrc"}, {"plain", "plain"},
      {"trailing.", "trailing"},         {"..x", "."},         {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stem(c.in), c.out) << c.in;
}

// An empty expected value means that the query must not match the name at all.
struct MatchCase {
  std::string query, name;
  std::optional<NameMatch> expected;
};

// Compares kind and score together, so a right score from the wrong stage still fails. The message
// spells out the result that came back.
void expect_matches(const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    auto got = match_name(c.query, c.name);
    EXPECT_EQ(got, c.expected) << "query \"" << c.query << "\" name \"" << c.name << "\": got "
                               << (got ? std::string(kind_name(got->kind)) + " " + std::to_string(got->score)
                                       : std::string("none"));
  }
}

constexpr auto kExact = MatchKind::Exact, kPrefix = MatchKind::Prefix, kWord = MatchKind::Word,
               kSubstring = MatchKind::Substring, kFuzzy = MatchKind::Fuzzy;

// The score has its own meaning in each kind. Exact gives 0 for the full name and 1 for the stem.
// Prefix counts the bytes left over: 10 in "report.pdf" less 3 in "rep" is 7. Word takes the
// number of words in the name plus 4 for each one skipped up to the last match: "foo_bar.txt" has
// three words and "bar" skips one, so 3 + 4 = 7. Substring gives the offset, or 1000 for "bar
// foo", whose words occur only in another order.
TEST(MatchName, StagesAndScores) {
  expect_matches({
      {"report", "Report.PDF", NameMatch{1, kExact}},
      {"report.pdf", "Report.PDF", NameMatch{0, kExact}},
      {"report", "Report .PDF", NameMatch{1, kExact}},  // the stem is normalized too
      {".txt", "  .txt", NameMatch{0, kExact}},
      {"archive.tar", "archive.tar.gz", NameMatch{1, kExact}},
      {"rep", "Report.pdf", NameMatch{7, kPrefix}},
      {"bar", "foo_bar.txt", NameMatch{7, kWord}},
      {"foo bar", "FooBar.txt", NameMatch{3, kWord}},
      {"bar", "foo bar baz", NameMatch{7, kWord}},  // words after the match are not skipped
      {"oba", "foobar", NameMatch{2, kSubstring}},
      {"bar foo", "foo-bar", NameMatch{1000, kSubstring}},
      {"gd", "Google Drive.app", NameMatch{13, kFuzzy}},
      {"gdr", "Google Drive", NameMatch{110, kFuzzy}},
      {"reprot", "report.txt", NameMatch{550, kFuzzy}},
      {"", "anything", std::nullopt},
  });
}

// Words have to be found before lower-casing, which would erase the boundary in "fooBar".
// "MyFile2024_final.PDF" gives my, file, 2024, final and pdf, hence the 5 in both scores; "2024
// pdf" skips my, file and final, which adds 4 * 3.
TEST(MatchName, WordsAreCutFromTheNameAsStored) {
  expect_matches({
      {"file final", "MyFile2024_final.PDF", NameMatch{5 + 4 * 2, kWord}},  // skips my and 2024
      {"2024 pdf", "MyFile2024_final.PDF", NameMatch{5 + 4 * 3, kWord}},
      {"bar", "fooBar", NameMatch{2 + 4, kWord}},          // lower then upper begins a word
      {"parser", "HTMLParser", NameMatch{4, kSubstring}},  // upper after upper begins nothing
      {"beta", "v2beta", NameMatch{3 + 8, kWord}},         // letter/digit boundaries
      {"öl", "StraßeÖl", NameMatch{2 + 4, kWord}},
      {"-", "a-b", NameMatch{2, kWord}},                    // pieces without alphanumerics are ignored
      {"-", "+-", NameMatch{1, kSubstring}},                // no words: substring only
      {"-", "++", std::nullopt},
      {"éd", "Été Durable", NameMatch{12, kFuzzy}},  // initials of non-ASCII words
  });
}

// Non-ASCII letters show which unit is counted. "Été.txt" is 9 bytes in lower case and "é" is 2,
// so the prefix score is 7, where characters would give 6. In "ÉÉxaYz" the match starts at
// character 2 but byte 4, and the score ends in 2.
TEST(MatchName, UnitsAreBytesOrCharactersAsEachStageSays) {
  expect_matches({
      {"é", "Été.txt", NameMatch{7, kPrefix}},        // bytes left after the query
      {"ab", "Ñab", NameMatch{2, kSubstring}},        // byte offset
      {"xyz", "ÉÉxaYz", NameMatch{112, kFuzzy}},      // start position in characters
      {"nono", "ñono.txt", NameMatch{550, kFuzzy}},   // one substitution of a character
  });
}

// Each fuzzy stage has its own formula. Initials score 10 plus the number of words: "a_c" gives
// 12. Characters in order score 100, plus 10 for each gap, plus the start: "abxd" gives 110. Edit
// distance scores 500 plus 50 for each edit against the stem: "dokumant" differs from "document"
// in two letters, so 600. "dokumen" is also two edits away, but seven characters are too few to
// allow that.
TEST(MatchName, QueryLengthGatesTheFuzzyStages) {
  expect_matches({
      {"x", "abc", std::nullopt},
      {"ac", "abc", std::nullopt},                     // two characters: initials only
      {"ac", "a_c", NameMatch{12, kFuzzy}},
      {"abd", "abxd", NameMatch{110, kFuzzy}},
      {"abd", "abx", std::nullopt},                    // three characters: no edit distance
      {"abdx", "abxd", NameMatch{550, kFuzzy}},
      {"dokumant", "document.pdf", NameMatch{600, kFuzzy}},  // eight characters allow two edits
      {"dokumen", "document.pdf", std::nullopt},
      {"xyzw", "()", std::nullopt},                    // no words, nothing close
  });
}

TEST(MatchName, CharactersInOrderTakeTheFirstStartWithFewEnoughGaps) {
  expect_matches({
      // From p = 0 the query needs two gaps (one allowed); from p = 6 one.
      {"abc", "axbxc-abxc", NameMatch{116, kFuzzy}},
      {"abcd", "axbxcxd", std::nullopt},  // three gaps, two allowed
      {"cba", "abc_xyz", std::nullopt},
  });
}

// Long names (an application's from a desktop entry can be a megabyte) are
// searched another way; the answers are the same, the start only moved by
// the padding in front.
TEST(MatchName, CharactersInOrderAnswerTheSameInLongNames) {
  // Each next character is taken at its earliest place, not at the one that saves a gap. For "aab"
  // in "a-a-a-ab", starts 0 and 2 both use the next a and need two gaps, although start 2 could
  // jump to the last a; start 4 needs one, so 100 + 10 + 4 = 114. In "a bxd" both a space and an x
  // are passed over, yet the score is that of one gap.
  const std::vector<MatchCase> cases = {
      {"abc", "axbxc-abxc", NameMatch{116, kFuzzy}},
      {"abcd", "axbxcxd", std::nullopt},
      {"cba", "abc_xyz", std::nullopt},
      {"gdr", "Google Drive", NameMatch{110, kFuzzy}},
      {"abd", "a bxd", NameMatch{110, kFuzzy}},
      {"\u00e4\u00df\u00e7", "\u00c4x\u00dfx\u00e7-\u00e4\u00df x\u00e7", NameMatch{116, kFuzzy}},
      {"aab", "a-a-a-ab", NameMatch{114, kFuzzy}},
  };
  // Dashes add no words, so padding leaves the initials alone, and the same dashes behind the name
  // make the text go on after the match. The score grows by the front padding because it contains
  // the start position. A pad of 0 is the plain case to compare with.
  for (size_t pad : {size_t{0}, size_t{100}, size_t{300000}}) {
    std::vector<MatchCase> padded;
    for (const MatchCase& c : cases) {
      auto expected = c.expected;
      if (expected) expected->score += static_cast<uint32_t>(pad);
      padded.push_back({c.query, std::string(pad, '-') + c.name + std::string(pad, '-'), expected});
    }
    SCOPED_TRACE(pad);
    expect_matches(padded);
  }
}

// match_name writes normalized texts into buffers twice the input's length.
TEST(MatchName, NoLowerCaseFormIsMoreThanTwiceAsLong) {
  // Surrogates are skipped because they are not characters and have no UTF-8 form. Growth does
  // happen: "İ" takes two bytes and its lower case, i with a combining dot, takes three, which is
  // within the limit of four.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char in[4], out[4];
    ASSERT_LE(unicode::encode_lower(c, out), 2 * unicode::encode_utf8(c, in)) << static_cast<uint32_t>(c);
  }
}

TEST(MatchName, RandomNamesMatchTheirOwnNormalizedFormsExactly) {
  const std::string_view pieces[] = {"a", "B", "7", " ", "\t", ".", "_", "-", "é", "İ", "Σ", "\u3000",
                                     "\u00A0", "日", "😀", "Ⅻ", "ǅ", "\u0301"};
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    std::string name;
    for (size_t n = rng() % 12; n > 0; --n) name += pieces[rng() % std::size(pieces)];
    // Either form can be empty, and an empty query matches nothing, so such rounds are left out. "
    // .txt", for one, has a stem of two spaces. When both forms are equal the full name wins with
    // 0, so the stem's score of 1 is expected only if they differ.
    const std::string nn = normalize(name), ns = normalize(stem(name));
    if (!nn.empty()) {
      EXPECT_EQ(match_name(nn, name), (NameMatch{0, kExact})) << name;
    }
    if (!ns.empty() && ns != nn) {
      EXPECT_EQ(match_name(ns, name), (NameMatch{1, kExact})) << name;
    }
    // Every other query runs every stage without failing.
    std::string q;
    for (size_t n = rng() % 8; n > 0; --n) q += pieces[rng() % std::size(pieces)];
    (void)match_name(normalize(q), name);
  }
}

// The distance counts characters, not bytes, and is empty once it exceeds max. Swapping two
// neighbours is one edit, but a swapped pair may not be edited again: "ca" to "abc" costs 3, where
// a swap followed by an insertion between the two would cost 2. Both functions must agree on each
// row.
TEST(OsaDistance, Table) {
  struct Case {
    std::u32string a, b;
    size_t max;
    std::optional<size_t> expected;
  } cases[] = {
      {U"abcd", U"abdc", 1, 1},  {U"abc", U"abcdef", 2, std::nullopt},
      {U"", U"", 0, 0},          {U"ca", U"abc", 3, 3},  // no edit of a transposed pair
      {U"kitten", U"sitting", 3, 3}, {U"kitten", U"sitting", 2, std::nullopt},
      {U"", U"ab", 2, 2},        {U"ab", U"", 2, 2},
      {U"😀a", U"a😀", 1, 1},     {U"abcdef", U"abcdef", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(osa_distance(c.a, c.b, c.max), c.expected) << c.a.size() << " " << c.b.size() << " " << c.max;
    EXPECT_EQ(edit_distance(c.a, c.b, c.max), c.expected);
  }
}

// The fields decide in the order kind, score, length in characters, normalized name. "éé" has two
// characters but four bytes, so counting bytes would put it after "abc". "é" starts with byte
// 0xC3, which as a signed char would be negative and sort before "z".
TEST(Order, SortKeyFields) {
  const NameMatch prefix0{0, kPrefix};
  EXPECT_LT(sort_key(NameMatch{5, kExact}, "zzzzzz"), sort_key(prefix0, "a"));
  EXPECT_LT(sort_key(NameMatch{1, kPrefix}, "zzzzzz"), sort_key(NameMatch{2, kPrefix}, "a"));
  EXPECT_LT(sort_key(prefix0, "éé"), sort_key(prefix0, "abc"));  // characters, not bytes
  EXPECT_LT(sort_key(prefix0, "b"), sort_key(prefix0, "C"));      // normalized
  EXPECT_LT(sort_key(prefix0, "z"), sort_key(prefix0, "é"));      // unsigned bytes
  EXPECT_LT(sort_key(prefix0, "ab"), sort_key(prefix0, "abc"));
  EXPECT_EQ(sort_key(prefix0, "Ab C"), (SortKey{kPrefix, 0, 4, "ab c"}));
}

// The path counts only when the whole key is equal. "Notes" and "notes" normalize alike, so the
// paths decide; "note" is shorter and wins in spite of its later path.
TEST(Order, CompareBreaksTiesByPath) {
  const NameMatch m{3, kWord};
  EXPECT_EQ(compare({m, "Notes", "/b/Notes"}, {m, "notes", "/a/notes"}), std::strong_ordering::greater);
  EXPECT_EQ(compare({m, "notes", "/a"}, {m, "notes", "/a"}), std::strong_ordering::equal);
  EXPECT_EQ(compare({m, "note", "/z"}, {m, "notes", "/a"}), std::strong_ordering::less);
  EXPECT_EQ(compare({NameMatch{0, kExact}, "x", "/z"}, {NameMatch{0, kPrefix}, "x", "/a"}),
            std::strong_ordering::less);
}

struct Item {
  std::string path;
  int id;
};

// The id is the row's index, so a test can go from a returned item back to its row.
std::vector<std::pair<SortKey, Item>> keyed(const std::vector<std::tuple<NameMatch, std::string, std::string>>& rows) {
  std::vector<std::pair<SortKey, Item>> out;
  int id = 0;
  for (const auto& [m, name, path] : rows) out.push_back({sort_key(m, name), Item{path, id++}});
  return out;
}

std::vector<int> ids(const std::vector<Item>& items) {
  std::vector<int> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

// A limit of 0 means no limit, and one above the number of rows returns them all. Rows 0 and 2
// have equal keys, so a limit of 3 cuts between them and is right only if the path is consulted
// while selecting, not just when ordering the result.
TEST(TopByKey, LimitsAndOrder) {
  auto rows = keyed({
      {NameMatch{2, kPrefix}, "bb", "/p/1"},  // 0
      {NameMatch{0, kExact}, "x", "/p/2"},    // 1
      {NameMatch{2, kPrefix}, "bb", "/p/0"},  // 2: ties 0 on the key, wins on path
      {NameMatch{9, kFuzzy}, "a", "/p/3"},    // 3
      {NameMatch{2, kPrefix}, "b", "/p/4"},   // 4
  });
  auto path_of = [](const Item& i) -> const std::string& { return i.path; };
  struct Case {
    size_t limit;
    std::vector<int> expected;
  } cases[] = {
      {0, {1, 4, 2, 0, 3}}, {1, {1}}, {3, {1, 4, 2}}, {5, {1, 4, 2, 0, 3}}, {9, {1, 4, 2, 0, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(top_by_key(rows, c.limit, path_of)), c.expected) << c.limit;
  EXPECT_TRUE(top_by_key(std::vector<std::pair<SortKey, Item>>{}, 3, path_of).empty());
}

TEST(TopByKey, EqualsThePrefixOfAFullSortForEveryLimit) {
  std::mt19937 rng(7);
  std::vector<std::tuple<NameMatch, std::string, std::string>> rows;
  for (int k = 0; k < 200; ++k) {
    // The small ranges are deliberate: at most 5 * 4 * 9 = 180 different keys and 50 paths for 200
    // rows make ties on the key certain.
    auto kind = static_cast<MatchKind>(rng() % 5);
    rows.push_back({NameMatch{static_cast<uint32_t>(rng() % 4), kind}, std::string(1 + rng() % 3, 'a' + rng() % 3),
                    "/" + std::to_string(rng() % 50)});
  }
  auto all = keyed(rows);
  auto path_of = [](const Item& i) { return std::string_view(i.path); };
  // The unlimited result serves as the reference below, so it is first checked against compare.
  // Looking at neighbours is enough because the order is transitive, and equal neighbours are
  // allowed.
  std::vector<Item> sorted = top_by_key(all, 0, path_of);
  for (size_t k = 1; k < sorted.size(); ++k) {
    const auto& [ma, na, pa] = rows[sorted[k - 1].id];
    const auto& [mb, nb, pb] = rows[sorted[k].id];
    ASSERT_NE(compare({ma, na, pa}, {mb, nb, pb}), std::strong_ordering::greater) << k;
  }
  for (size_t limit : {1, 2, 17, 199, 200}) {
    auto top = top_by_key(all, limit, path_of);
    ASSERT_EQ(top.size(), limit);
    for (size_t k = 0; k < limit; ++k) {
      // Candidates equal in the whole order may swap; compare what the order sees.
      EXPECT_EQ(all[top[k].id].first, all[sorted[k].id].first) << limit << " " << k;
      EXPECT_EQ(top[k].path, sorted[k].path) << limit << " " << k;
    }
  }
}

}  // namespace
}  // namespace ferrow::rank
