#include "excerpt.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "util/unicode.h"

namespace ferrow::excerpt {
namespace {

// Letters that compress a little but not to nothing, so stream offsets track
// text offsets roughly.
std::string random_letters(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, 'a');
  for (char& c : s) c = static_cast<char>('a' + gen() % 26);
  return s;
}

TEST(StoredText, RoundTrips) {
  for (const std::string& text : {std::string(), std::string("x"), std::string("Grüße, 世界 \U0001F600\n"),
                                  random_letters(200000, 1), std::string(kMaxTextBytes, 'z')}) {
    auto back = decompress(compress(text));
    ASSERT_TRUE(back.has_value()) << text.size();
    EXPECT_EQ(*back, text);
  }
}

TEST(StoredText, IsARawDeflateStream) {
  // The empty stream: one final fixed-Huffman block holding only its end code,
  // with no zlib header (0x78 ...) in front.
  EXPECT_EQ(compress(""), std::string("\x03\x00", 2));
}

TEST(StoredText, OutputIsCutAtTheCap) {
  std::string text = random_letters(kMaxTextBytes + 5000, 2);
  EXPECT_EQ(decompress(compress(text)), text.substr(0, kMaxTextBytes));

  // The prefix up to the cap is kept even when the stream is damaged later.
  std::string big = random_letters(3 * kMaxTextBytes, 3);
  std::string z = compress(big);
  EXPECT_EQ(decompress(z.substr(0, z.size() * 3 / 4)), big.substr(0, kMaxTextBytes));

  // A cut inside a character leaves invalid UTF-8: nothing.
  std::string straddling = std::string(kMaxTextBytes - 1, 'a') + "\u20AC" + "tail";
  EXPECT_EQ(decompress(compress(straddling)), std::nullopt);
  std::string on_boundary = std::string(kMaxTextBytes - 3, 'a') + "\u20AC" + "tail";
  EXPECT_EQ(decompress(compress(on_boundary)), on_boundary.substr(0, kMaxTextBytes));
}

TEST(StoredText, BadStreamsGiveNothing) {
  std::string z = compress(random_letters(5000, 4));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty input", ""},
      {"not deflate", "\xFF\xFF\xFF\xFF not a stream"},
      {"truncated", z.substr(0, z.size() - 3)},
      {"first half", z.substr(0, z.size() / 2)},
      {"invalid UTF-8 inside", compress("ok \xC3\x28 not")},
      {"ends inside a character", compress("\xE2\x82")},
  };
  for (const Case& c : cases) EXPECT_EQ(decompress(c.bytes), std::nullopt) << c.what;
}

TEST(Fold, LowerCasesAndStripsLatin1Accents) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ÀÉÎÕÜÇÑÝ", "aeioucny"},
      {"àáâãäå ç èéêë ìíîï ñ òóôõö ùúûü ýÿŸ", "aaaaaa c eeee iiii n ooooo uuuu yyy"},
      {"Æther", "æther"},
      {"Straße", "straße"},
      {"æðø÷þß", "æðø÷þß"},
      {"ΣΟΦΟΣ", "σοφοσ"},                   // no final sigma
      {"\u0130stanbul", "i\u0307stanbul"},  // one character may become two
      {"ĀČĘ", "āčę"},                       // outside the table: only lower-cased
      {"MiXeD 42", "mixed 42"},
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.in), c.out) << c.in;
}

std::string marked(std::string_view word) { return "\x02" + std::string(word) + "\x03"; }

std::string repeated(std::string_view piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// "w0 w1 ... w{n-1}"
std::string numbered_words(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? " w" : "w") + std::to_string(i);
  return s;
}

// The expected excerpt of numbered_words(n) showing words [from, to).
std::string shown(size_t n, size_t from, size_t to, const std::set<size_t>& marks) {
  std::string s = from > 0 ? "\u2026" : "";
  for (size_t i = from; i < to; ++i) {
    if (i > from) s += " ";
    std::string w = "w" + std::to_string(i);
    s += marks.count(i) ? marked(w) : w;
  }
  if (to < n) s += "\u2026";
  return s;
}

TEST(Excerpt, WindowPlacement) {
  struct Case {
    const char* what;
    size_t words;
    std::vector<std::string> terms;
    size_t window;
    std::string expected;
  } cases[] = {
      {"short text, nothing matches", 10, {"zzz"}, 24, shown(10, 0, 10, {})},
      {"no terms", 30, {}, 24, shown(30, 0, 24, {})},
      {"only empty terms", 30, {"", "--"}, 24, shown(30, 0, 24, {})},
      {"match in the middle", 100, {"w50"}, 24, shown(100, 44, 68, {50})},
      {"start raised to 0", 100, {"W3"}, 24, shown(100, 0, 24, {3})},
      {"start lowered to N - W", 100, {"w98"}, 24, shown(100, 76, 100, {98})},
      {"window 0 behaves as 4", 100, {"w50"}, 0, shown(100, 49, 53, {50})},
      {"window 2 behaves as 4", 100, {"w50"}, 2, shown(100, 49, 53, {50})},
      {"window larger than the text", 5, {"w2"}, 24, shown(5, 0, 5, {2})},
      // Every window holding one of the words scores 1: the first of them
      // (words 7..10) wins over those around w80.
      {"equal scores: earliest window", 100, {"w80", "w10"}, 4, shown(100, 9, 13, {10})},
      // Only the window of words 30..33 holds both; its first match leads.
      {"two terms beat one", 100, {"w30", "w33"}, 4, shown(100, 29, 33, {30})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(excerpt(numbered_words(c.words), c.terms, false, c.window), c.expected) << c.what;
}

TEST(Excerpt, DifferentTermsOutscoreRepeats) {
  // Words 10..12 are "a" (one term three times); words 60 and 61 are "a" and
  // "b" (two different terms).
  std::vector<std::string> words;
  for (size_t i = 0; i < 100; ++i) words.push_back("x" + std::to_string(i));
  words[10] = words[11] = words[12] = words[60] = "a";
  words[61] = "b";
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  EXPECT_EQ(excerpt(text, {"a", "b"}, false, 8),
            "\u2026x58 x59 " + marked("a") + " " + marked("b") + " x62 x63 x64 x65\u2026");
}

TEST(Excerpt, Matching) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> terms;
    bool last_is_prefix;
    std::string expected;
  };
  const Case cases[] = {
      // clang-format off
      {"prefix of the last term", "Quarterly report", {"report", "q"}, true,
       marked("Quarterly") + " " + marked("report")},
      {"no prefix without the flag", "Quarterly report", {"report", "q"}, false, "Quarterly " + marked("report")},
      {"prefix only for the last term", "reporting quarterly", {"rep", "q"}, true,
       "reporting " + marked("quarterly")},
      {"prefix includes equality", "q quick", {"q"}, true, marked("q") + " " + marked("quick")},
      {"accents and case fold", "CAFE Café cafes", {"café"}, false, marked("CAFE") + " " + marked("Café") + " cafes"},
      {"term folds too", "café", {"Cafe"}, false, marked("café")},
      {"words are letters and digits only", "e-mail v2.0", {"mail", "0"}, false,
       "e-" + marked("mail") + " v2." + marked("0")},
      {"word kept as written", "ÉCOLE", {"ecole"}, false, marked("ÉCOLE")},
      {"no word at all", "... --- !!! \t", {"x"}, false, ""},
      {"empty text", "", {"x"}, true, ""},
      // clang-format on
  };
  for (const Case& c : cases) EXPECT_EQ(excerpt(c.text, c.terms, c.last_is_prefix, 24), c.expected) << c.what;
}

TEST(Excerpt, GapRendering) {
  struct Case {
    const char* what;
    std::string gap;
    std::string rendered;
  };
  const Case cases[] = {
      {"comma and space", ", ", ", "},
      {"tab and two line feeds", "\t\n\n", " "},
      {"control characters", std::string("\x01\x02\x03\x7F\xC2\x85", 6), " "},
      {"mixed runs", " - \x02-", " - -"},
      {"no-break and ideographic space", "\u00A0\u3000", " "},
      {"long gap cut at 40 characters", std::string(60, '-'), std::string(40, '-')},
      {"the cut counts characters, not bytes", repeated("\u2014", 45), repeated("\u2014", 40)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excerpt("alpha" + c.gap + "beta", {}, false, 24), "alpha" + c.rendered + "beta") << c.what;
  }
}

TEST(Excerpt, OnlyTheFirstWordsTakePart) {
  // Words past kMaxWords are never looked at: a match there is not found, and
  // the last counted word ends the text as far as the excerpt goes.
  std::string text = numbered_words(kMaxWords + 4);
  EXPECT_EQ(excerpt(text, {"w" + std::to_string(kMaxWords + 2)}, false, 24), shown(kMaxWords, 0, 24, {}));
  size_t last = kMaxWords - 1;
  EXPECT_EQ(excerpt(text, {"w" + std::to_string(last)}, false, 24),
            shown(kMaxWords, kMaxWords - 24, kMaxWords, {last}));
}

// The excerpt as its definition reads, with nothing skipped: every word cut,
// folded and matched, every window scored on its own.
std::string every_word_excerpt(std::string_view text, const std::vector<std::string>& terms, bool last_is_prefix,
                               size_t window) {
  std::vector<std::pair<size_t, size_t>> words;
  for (size_t i = 0; i < text.size() && words.size() < kMaxWords;) {
    size_t at = i;
    if (!unicode::is_alphanumeric(unicode::next_char(text, i))) continue;
    if (words.empty() || words.back().second != at) words.emplace_back(at, i);
    words.back().second = i;
  }
  const size_t n = words.size();
  if (n == 0) return {};
  std::vector<std::string> folded;
  for (const auto& t : terms) {
    if (!fold(t).empty()) folded.push_back(fold(t));
  }
  std::vector<int> match(n, -1);
  for (size_t w = 0; w < n; ++w) {
    const std::string f = fold(text.substr(words[w].first, words[w].second - words[w].first));
    for (size_t k = 0; k < folded.size() && match[w] < 0; ++k) {
      if (f == folded[k]) match[w] = static_cast<int>(k);
    }
    if (match[w] < 0 && last_is_prefix && !folded.empty() && f.starts_with(folded.back())) {
      match[w] = static_cast<int>(folded.size()) - 1;
    }
  }
  const size_t width = std::min(std::max<size_t>(window, 4), n);
  size_t best = 0, best_score = 0;
  for (size_t s = 0; s + width <= n; ++s) {
    std::set<int> present;
    for (size_t w = s; w < s + width; ++w) {
      if (match[w] >= 0) present.insert(match[w]);
    }
    if (present.size() > best_score) {
      best = s;
      best_score = present.size();
    }
  }
  size_t start = 0;
  if (best_score > 0) {
    size_t j = best;
    while (match[j] < 0) ++j;
    start = std::min(j - std::min(j, width / 4), n - width);
  }
  std::string out = start > 0 ? "\u2026" : "";
  for (size_t w = start; w < start + width; ++w) {
    if (w > start) {
      std::string_view gap = text.substr(words[w - 1].second, words[w].first - words[w - 1].second);
      bool blank_run = false;
      size_t i = 0;
      for (size_t c = 0; c < kMaxGapChars && i < gap.size(); ++c) {
        size_t at = i;
        char32_t ch = unicode::next_char(gap, i);
        bool blank = unicode::is_white_space(ch) || ch <= 0x1F || (ch >= 0x7F && ch <= 0x9F);
        if (blank && !blank_run) out += ' ';
        if (!blank) out += gap.substr(at, i - at);
        blank_run = blank;
      }
    }
    std::string word(text.substr(words[w].first, words[w].second - words[w].first));
    out += match[w] >= 0 ? marked(word) : word;
  }
  if (start + width < n) out += "\u2026";
  return out;
}

// Texts of words that match, nearly match or cannot match, in any case and
// with accents, between gaps of every kind: the excerpt reads only as many
// words as it needs, and shows what reading them all would show.
TEST(Excerpt, ReadingFewerWordsShowsTheSame) {
  const std::vector<std::string> vocabulary = {
      "report", "Report", "REPORT", "reporting", "rep", "café", "CAFE", "cafes", "İstanbul", "istanbul",
      "日本語", "x1", "2024", "in",  "inside", "zz",  "Σοφός", "e",  "plain", "words"};
  const std::vector<std::string> gaps = {" ", ", ", " - ", "\n\t", "\u2014", "\x02", ":", " \u00A0 "};
  const std::vector<std::string> term_pool = {"report", "rep",  "café", "cafe",    "i\u0307stanbul", "in:",
                                              "--",     "2024", "zz",   "日本",    "e",             "x1",
                                              "words",  "IN",   "",     "a-b"};
  std::mt19937 gen(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text = gen() % 4 == 0 ? gaps[gen() % gaps.size()] : "";
    const size_t count = gen() % 70;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) text += gaps[gen() % gaps.size()];
      text += vocabulary[gen() % 3 == 0 ? gen() % vocabulary.size() : 15 + gen() % 5];
    }
    std::vector<std::string> terms;
    for (size_t k = gen() % 4; k > 0; --k) terms.push_back(term_pool[gen() % term_pool.size()]);
    const bool prefix = gen() % 2 == 0;
    const size_t window = std::vector<size_t>{0, 3, 4, 5, 8, 24}[gen() % 6];
    ASSERT_EQ(excerpt(text, terms, prefix, window), every_word_excerpt(text, terms, prefix, window))
        << "round " << round << ": " << text;
  }
}

}  // namespace
}  // namespace ferrow::excerpt
