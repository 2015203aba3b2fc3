#include "query.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "db/sqlite.h"

namespace ferrow::query {
namespace {

using Strings = std::vector<std::string>;
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

std::string show(const Query& q) { return query_to_json(q).dump(); }

// Only the filters given; everything else default.
struct ParseCase {
  std::string input;
  std::string text;
  Strings terms;
  Strings phrases = {};
  Filters filters = {};
};

void expect_parses(const std::vector<ParseCase>& cases) {
  for (const auto& c : cases) {
    Query want{c.text, c.terms, c.phrases, c.filters};
    Query got = parse(c.input);
    EXPECT_EQ(got, want) << "input: " << c.input << "\n got: " << show(got) << "\nwant: " << show(want);
  }
}

Filters with_size(SizeOp op, uint64_t bytes) { return Filters{.size = SizeBound{op, bytes}}; }
Filters with_age(int64_t secs) { return Filters{.modified_within_secs = secs}; }
Filters with_extensions(Strings ext) { return Filters{.extensions = std::move(ext)}; }

TEST(Parse, WordsAndQuotes) {
  expect_parses({
      {"", "", {}},
      {" \t\u3000 ", "", {}},
      {"Foo   BAR", "foo bar", {"foo", "bar"}},
      {"\"Foo   BAR\"", "foo bar", {}, {"foo bar"}},
      {"a\u3000b\u00A0c", "a b c", {"a", "b", "c"}},  // any white space separates
      {"\"foo\"", "foo", {"foo"}},                      // quoted without a space: a term
      {"\"   \" x", "x", {"x"}},                        // quoted white space only: dropped
      {"\"\" x", "x", {"x"}},
      {"a \"b c", "a b c", {"a"}, {"b c"}},           // unclosed quote runs to the end
      {"a\"b c\"d", "ab cd", {}, {"ab cd"}},           // quotes inside a token
      {"\"ext:pdf\"", "ext:pdf", {"ext:pdf"}},         // quoted: never a modifier
      {"in:\"My Folder\"", "in:my folder", {}, {"in:my folder"}},
      {"ΟΔΟΣ İ", "οδοσ i\u0307", {"οδοσ", "i\u0307"}},
  });
}

TEST(Parse, ModifierKeysAndValues) {
  Filters folder_work{.folder = "Work"};
  Filters folder_colon{.folder = "~/a:b"};
  Filters names_only{.names_only = true};
  Filters folders_only{.folders_only = true};
  expect_parses({
      {"in:Projects in:Work", "", {}, {}, folder_work},  // the last one wins, case kept
      {"FOLDER:~/a:b", "", {}, {}, folder_colon},         // key case ignored; split at the first colon
      {"alpha name:Beta gamma", "alpha beta gamma", {"alpha", "beta", "gamma"}, {}, names_only},
      {"kind:folder", "", {}, {}, folders_only},
      {"name: foo:bar :x", "name: foo:bar :x", {"name:", "foo:bar", ":x"}},  // empty value, unknown or empty key
  });
  Filters video_size = with_extensions({"avi", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "webm"});
  video_size.size = SizeBound{SizeOp::Gt, 1'000'000'000};
  Filters sheet = with_extensions({"csv", "numbers", "ods", "xls", "xlsx"});
  sheet.names_only = true;
  expect_parses({
      {"type:video size:>1GB", "", {}, {}, video_size},
      {"name:budget type:sheet", "budget", {"budget"}, {}, sheet},
  });
}

TEST(Parse, ExtensionsAndKinds) {
  expect_parses({
      {"EXT:.PDF", "", {}, {}, with_extensions({"pdf"})},
      {"ext:.", "", {}, {}, with_extensions({""})},
      {"ext:tar.gz ext:a,b", "", {}, {}, with_extensions({"a,b", "tar.gz"})},
      {"type:doc type:text", "", {}, {}, with_extensions({"doc", "docx", "markdown", "md", "odt", "pages", "rtf", "txt"})},
      {"type:..Archive ext:zip", "", {}, {}, with_extensions({"7z", "bz2", "dmg", "gz", "iso", "rar", "tar", "tgz", "xz", "zip"})},
      {"kind:APP", "", {}, {}, with_extensions({"app"})},
      {"kind:applications", "", {}, {}, with_extensions({"applications"})},  // not a kind word
  });
  // Every kind word; 89 extensions in 10 groups, rtf in two of them.
  Query all = parse(
      "kind:app kind:code kind:archive kind:text kind:slides kind:sheet kind:doc kind:audio kind:video kind:image");
  EXPECT_EQ(all.filters.extensions.size(), 88u) << show(all);
  for (const char* word : {"application", "source", "powerpoint", "presentation", "excel", "spreadsheet", "word",
                           "music", "movie", "images", "photo", "picture"}) {
    EXPECT_FALSE(parse(std::string("type:") + word).filters.extensions.empty()) << word;
  }
  for (const char* word : {"dir", "folder", "folders"}) {
    Query q = parse(std::string("kind:") + word);
    EXPECT_TRUE(q.filters.folders_only && q.filters.extensions.empty()) << word;
  }
}

TEST(Parse, Sizes) {
  const std::string zeros400(400, '0');
  expect_parses({
      {"size:100", "", {}, {}, with_size(SizeOp::Ge, 100)},
      {"size:1.5k", "", {}, {}, with_size(SizeOp::Ge, 1500)},
      {"size:0.0001k", "", {}, {}, with_size(SizeOp::Ge, 0)},
      {"size:1.9", "", {}, {}, with_size(SizeOp::Ge, 1)},  // the fraction of a byte is dropped
      {"size:1.", "", {}, {}, with_size(SizeOp::Ge, 1)},
      {"size:.5kb", "", {}, {}, with_size(SizeOp::Ge, 500)},
      {"SIZE:<=2KiB", "", {}, {}, with_size(SizeOp::Le, 2048)},
      {"size:>=0.5gib", "", {}, {}, with_size(SizeOp::Ge, 536'870'912)},
      {"size:<1\u00A0MB", "mb", {"mb"}, {}, with_size(SizeOp::Lt, 1)},  // white space ends the token
      {"size:2T", "", {}, {}, with_size(SizeOp::Ge, 2'000'000'000'000)},
      {"size:3b size:>4mib", "", {}, {}, with_size(SizeOp::Gt, 4'194'304)},  // the last one wins
      {"size:1234567890123456789012345", "", {}, {}, with_size(SizeOp::Ge, kU64Max)},
      {"size:18446744073709551615", "", {}, {}, with_size(SizeOp::Ge, kU64Max)},  // rounds to 2^64
      {"size:18446744073709550000", "", {}, {}, with_size(SizeOp::Ge, 18446744073709549568u)},
      {"size:1" + zeros400, "", {}, {}, with_size(SizeOp::Ge, kU64Max)},        // beyond any double
      {"size:0." + zeros400 + "1tb", "", {}, {}, with_size(SizeOp::Ge, 0)},     // below any double
  });
  for (const char* rejected : {"size:>", "size:1.2.3", "size:5tib", "size:=5", "size:.", "size:-5", "size:1e3",
                               "size:5kbb", "size:>>5"}) {
    Query q = parse(rejected);
    EXPECT_FALSE(q.filters.size) << rejected << ": " << show(q);
    EXPECT_FALSE(q.terms.empty()) << rejected;
  }
  EXPECT_EQ(parse("size:1.2.3").terms, Strings{"size:1.2.3"});
}

TEST(Parse, ModificationAges) {
  expect_parses({
      {"modified:7d", "", {}, {}, with_age(604'800)},
      {"date:<=2w", "", {}, {}, with_age(1'209'600)},
      {"mod:=<=<3H", "", {}, {}, with_age(10'800)},
      {"date:1M", "", {}, {}, with_age(2'592'000)},  // a month, not a minute
      {"date:2y", "", {}, {}, with_age(63'072'000)},
      {"date:TODAY", "", {}, {}, with_age(86'400)},
      {"date:yesterday", "", {}, {}, with_age(172'800)},
      {"date:week", "", {}, {}, with_age(604'800)},
      {"date:month", "", {}, {}, with_age(2'592'000)},
      {"date:<year", "", {}, {}, with_age(31'536'000)},
      {"date:0h", "", {}, {}, with_age(0)},
      {"date:2562047788015215h", "", {}, {}, with_age(9'223'372'036'854'774'000)},
  });
  for (const char* rejected : {"date:>3d", "date:3", "date:3min", "date:", "date:<=", "date:d", "date:-1d",
                               "date:1x", "date:1dd", "date:2562047788015216h", "date:9223372036854775808h"}) {
    Query q = parse(rejected);
    EXPECT_FALSE(q.filters.modified_within_secs) << rejected << ": " << show(q);
  }
  EXPECT_EQ(parse("date:>3d").text, "date:>3d");
}

TEST(Filters, IsEmptyOnlyWithNothingSet) {
  EXPECT_TRUE(Filters{}.is_empty());
  EXPECT_TRUE(parse("just words \"and a phrase\"").filters.is_empty());
  for (const char* q : {"ext:.", "kind:dir", "name:x", "in:/", "size:0", "date:0d"}) {
    EXPECT_FALSE(parse(q).filters.is_empty()) << q;
  }
}

TEST(FtsContentExpr, PiecesQuotingAndPrefix) {
  struct Case {
    Query query;
    std::optional<std::string> expected;
  } cases[] = {
      {parse("report 2024"), R"("report" AND "2024"*)"},
      {parse("ab cd"), R"("ab" AND "cd")"},  // the last term is only 2 characters
      {parse("\"foo bar\" baz"), R"("foo bar" AND "baz")"},  // a phrase: no prefix
      {parse("ext:pdf size:>1k"), std::nullopt},
      {parse("ééé"), R"("ééé"*)"},  // characters, not bytes
      {Query{.terms = {"a\"b"}}, R"("a""b"*)"},
      {Query{.terms = {"a\""}}, R"("a"""*)"},  // counted after doubling: 3 characters
      {Query{.terms = {"x\" OR \"y"}}, R"("x"" OR ""y"*)"},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_content_expr(c.query), c.expected) << show(c.query);
}

// A word without any letter or digit becomes no token in the index, so it
// would make the whole AND match nothing; it is left out instead.
TEST(FtsContentExpr, LeavesOutPiecesWithoutTokenCharacters) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  } cases[] = {
      {"budget - 2024", R"("budget" AND "2024"*)"},
      {"budget 2024 -", R"("budget" AND "2024")"},  // the last term was the hyphen: no prefix
      {"\"- -\" notes", R"("notes")"},
      {"- -- ...", std::nullopt},
      {"c++ ½", R"("c++" AND "½")"},
      {"\uE000xy", "\"\uE000xy\"*"},  // private use counts, as in the index
  };
  for (const auto& c : cases) EXPECT_EQ(fts_content_expr(parse(c.input)), c.expected) << c.input;
}

// Runs expressions against a content table built like the index's.
class FtsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = db::Connection::open_with_flags(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn) << conn.error();
    conn_.emplace(std::move(*conn));
    ASSERT_TRUE(conn_->exec("CREATE VIRTUAL TABLE bodies USING fts5(body, content='', contentless_delete=1, "
                            "tokenize='unicode61 remove_diacritics 2');"
                            "INSERT INTO bodies(rowid, body) VALUES (1, 'budget 2024 - plan'), (2, 'budget only'),"
                            "(3, 'budget or only'), (4, 'near the budgetary end');"));
  }

  Result<std::vector<int64_t>> rows(const std::string& expr) {
    auto stmt = conn_->prepare("SELECT rowid FROM bodies WHERE bodies MATCH ? ORDER BY rowid");
    if (!stmt) return fail(stmt.error());
    if (auto s = stmt->bind_text(1, expr); !s) return fail(s.error());
    std::vector<int64_t> out;
    for (;;) {
      auto more = stmt->step();
      if (!more) return fail(more.error());
      if (!*more) return out;
      out.push_back(stmt->column_int64(0));
    }
  }

  std::optional<db::Connection> conn_;
};

TEST_F(FtsFixture, UserTextNeverChangesTheExpression) {
  struct Case {
    std::string input;
    std::vector<int64_t> expected;
  } cases[] = {
      {"budget - 2024", {1}},
      {"budget 2024 -", {1}},
      {"budget OR only", {3}},          // OR is a word here, not an operator
      {"budget NEAR(only)", {}},        // NEAR and parentheses are text
      {"budg* plan", {}},               // an asterisk typed inside a term is not a prefix operator
      {"budg", {1, 2, 3, 4}},
      {"body:budget", {}},              // not a column filter: the phrase "body budget"
      {"budget ^only", {2, 3}},         // not an initial-token anchor
      {"\"budget or\" (only", {3}},
  };
  for (const auto& c : cases) {
    auto expr = fts_content_expr(parse(c.input));
    ASSERT_TRUE(expr) << c.input;
    auto got = rows(*expr);
    ASSERT_TRUE(got) << c.input << " -> " << *expr << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.input << " -> " << *expr;
  }
  // Quotes never survive parsing, but a term holding one still stays one string.
  auto hostile = fts_content_expr(Query{.terms = {"budget\" OR \"only"}});
  ASSERT_TRUE(hostile);
  auto got = rows(*hostile);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (std::vector<int64_t>{3}));
}

TEST(QueryJson, KeysInByteOrderAtEveryDepth) {
  EXPECT_EQ(query_to_json(parse("")).dump(),
            R"({"filters":{"extensions":[],"folder":null,"folders_only":false,"modified_within_secs":null,)"
            R"("names_only":false,"size":null},"phrases":[],"terms":[],"text":""})");
  EXPECT_EQ(query_to_json(parse("kind:dir in:Work date:7d name:X \"a  b\" ext:PDF size:1234567890123456789012345"))
                .dump(),
            R"({"filters":{"extensions":["pdf"],"folder":"Work","folders_only":true,"modified_within_secs":604800,)"
            R"("names_only":true,"size":["Ge",18446744073709551615]},"phrases":["a b"],"terms":["x"],"text":"x a b"})");
  for (SizeOp op : {SizeOp::Gt, SizeOp::Ge, SizeOp::Lt, SizeOp::Le}) {
    Query q{.filters = with_size(op, 1)};
    EXPECT_EQ(query_to_json(q)["filters"]["size"][0], std::string(size_op_name(op)));
  }
}

}  // namespace
}  // namespace ferrow::query
