// Reading the engine's replies into records, and JSONValue's text form.
#include "app/shell/models.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

namespace ferrow::app {
namespace {

// Keeps only whether the reading succeeded. Since T appears nowhere in the parameters, callers
// have to name the record type.
template <class T>
bool decodes(std::string_view text) {
  return decodeJson<T>(text).has_value();
}

TEST(ModelsTest, AValueOfTheWrongJSONTypeFailsTheWholeReading) {
  using Names = SearchResponse<NameResult>;
  struct Case {
    const char* reply;
    // Each decodes<T> has the same signature, so one table can hold rows for different record
    // types.
    std::function<bool(std::string_view)> decode;
    bool ok;
  };
  // The limits are tried from both sides: total takes -2^63 to 2^63-1 and refuses the next number
  // either way, while generation takes up to 2^64-1 and refuses 2^64 and -1. A size of 2.0 fails
  // although its value is whole, because it is written with a fraction.
  const Case cases[] = {
      // Integers: no fraction, sign or boolean sneaks in, and nothing beyond 64 bits.
      {R"({"results":[{"name":"a","path":"/a","size":2.7}]})", decodes<Names>, false},
      {R"({"results":[{"name":"a","path":"/a","size":2.0}]})", decodes<Names>, false},
      {R"({"generation":-1})", decodes<Names>, false},
      {R"({"total":true})", decodes<Names>, false},
      {R"({"total":"3"})", decodes<Names>, false},
      {R"({"total":9223372036854775808})", decodes<Names>, false},
      {R"({"total":-9223372036854775809})", decodes<Names>, false},
      {R"({"generation":18446744073709551616})", decodes<Names>, false},
      {R"({"total":9223372036854775807,"generation":18446744073709551615})", decodes<Names>, true},
      {R"({"total":-9223372036854775808})", decodes<Names>, true},
      // Doubles take any number.
      {R"({"ms":3,"results":[{"name":"a","path":"/a","mtime":-1}]})", decodes<Names>, true},
      {R"({"ms":"3"})", decodes<Names>, false},
      // Texts, booleans and lists.
      {R"({"query":7})", decodes<Names>, false},
      {R"({"cancelled":1})", decodes<Names>, false},
      {R"({"results":{"name":"a","path":"/a"}})", decodes<Names>, false},
      {R"({"results":[{"name":"a","path":"/a","is_dir":1}]})", decodes<Names>, false},
      {R"({"results":[{"name":"a","path":"/a","bundle_id":false}]})", decodes<SearchResponse<AppResult>>, false},
      {R"({"results":[{"name":"a","path":"/a","score":"high"}]})", decodes<SearchResponse<ContentResult>>, false},
      {R"({"files":"3"})", decodes<CoreStats>, false},
      {R"({"roots":["/h",1]})", decodes<CoreStats>, false},
      {R"({"scan_in_progress":0})", decodes<CoreStats>, false},
      {R"({"remaining":2.5})", decodes<ContentBatchResult>, false},
      {R"({"removed":-4})", decodes<ScanResult>, true},
      // Keys a record does not read are not checked.
      {R"({"renamed":"x","cancelled":"y"})", decodes<ScanResult>, true},
      // A record is an object.
      {R"([])", decodes<ScanResult>, false},
      {R"(null)", decodes<CoreStats>, false},
  };
  // The reply is printed on failure, since it alone tells which row went wrong.
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.reply), c.ok) << c.reply;
}

// An absent key and a null one both give the default: 0 for counts, an empty list, false for the
// scan flag.
TEST(ModelsTest, StatsTakeTheirDefaultsForAbsentAndNullKeys) {
  auto empty = decodeJson<CoreStats>("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->files + empty->dirs + empty->contentIndexed + empty->contentPending + empty->cloudOnly +
                empty->tooLarge + empty->errors + empty->apps + empty->dbBytes,
            0);
  EXPECT_TRUE(empty->roots.empty() && empty->exclusions.empty() && empty->recentErrors.empty());
  EXPECT_FALSE(empty->scanInProgress);

  // The adjacent literals join into one JSON object. It also holds offline_volumes, which no check
  // below looks at.
  auto full = decodeJson<CoreStats>(
      R"({"apps":4,"cloud_only":1,"content_indexed":10,"content_pending":null,"db_bytes":5000000000,)"
      R"("dirs":3,"errors":2,"exclusions":["/h/.cache"],"files":20,"offline_volumes":["/media/usb"],)"
      R"("recent_errors":["scan: permission denied",7],"roots":["/h"],"scan_in_progress":true,"too_large":5})");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->files, 20);
  EXPECT_EQ(full->contentPending, 0);
  // 5000000000 does not fit in 32 bits, so the size must be kept in a wider integer.
  EXPECT_EQ(full->dbBytes, 5000000000);
  EXPECT_EQ(full->roots, std::vector<std::string>{"/h"});
  // Unlike roots, where a number fails the reading, this list takes values of mixed types. The
  // number 7 arrives as the double 7.0.
  EXPECT_EQ(full->recentErrors, (std::vector<JSONValue>{JSONValue("scan: permission denied"), JSONValue(7.0)}));
  EXPECT_TRUE(full->scanInProgress);
}

TEST(ModelsTest, RowsNeedNameAndPathAndOneBadRowFailsTheResponse) {
  auto one = decodeJson<SearchResponse<NameResult>>(
      R"({"results":[{"name":"a.txt","path":"/h/a.txt","size":null,"kind":"exact"}],"total":1})");
  ASSERT_TRUE(one.has_value());
  // The null size and the absent mtime and is_dir all become nullopt; none of them turns into 0 or
  // false.
  EXPECT_EQ(one->results, (std::vector<NameResult>{{"a.txt", "/h/a.txt", std::nullopt, std::nullopt, std::nullopt,
                                                    "exact"}}));

  // In turn: no name, no path, a null name, and a row that is not an object. Null is no substitute
  // for a required text.
  for (const char* bad_row : {R"({"path":"/h/b"})", R"({"name":"b"})", R"({"name":null,"path":"/h/b"})", "3"}) {
    // The good row comes first, so the bad one has index 1, and the message must point at
    // results[1], counting from zero.
    std::string reply = std::string(R"({"results":[{"name":"a","path":"/h/a"},)") + bad_row + "]}";
    auto response = decodeJson<SearchResponse<NameResult>>(reply);
    ASSERT_FALSE(response.has_value()) << reply;
    EXPECT_NE(response.error().message.find("results[1]"), std::string::npos) << response.error().message;
  }
}

// Fields missing from the reply stay absent instead of taking defaults, so a cancelled search can
// be told from one that found nothing.
TEST(ModelsTest, ACancelledSearchCarriesOnlyItsGeneration) {
  auto cancelled = decodeJson<SearchResponse<ContentResult>>(R"({"cancelled":true,"generation":12})");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->generation, 12u);
  EXPECT_EQ(cancelled->cancelled, true);
  // Tests presence, not value: a total of 0 or an empty result list would count as present and
  // fail here.
  EXPECT_FALSE(cancelled->results || cancelled->total || cancelled->ms || cancelled->suggestion);
}

TEST(ModelsTest, RowsAreEqualAndHashAlikeOnlyWhenEveryFieldIs) {
  const NameResult row{"a", "/h/a", true, 0, 1.5, "prefix"};
  NameResult no_size = row;
  no_size.size.reset();
  NameResult other_mtime = row;
  other_mtime.mtime = 2.5;
  // Four rows go in and three stay: the plain copy equals the first row, while the one without a
  // size and the one with mtime 2.5 are rows of their own.
  std::unordered_set<NameResult> rows = {row, NameResult(row), no_size, other_mtime};
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_NE(row, no_size);  // an absent size is not size 0

  const AppResult app{"Files", "/usr/share/applications/files.desktop", std::nullopt, "exact"};
  // Equal rows must have equal hashes, otherwise an unordered set could keep both of them.
  EXPECT_EQ(std::hash<AppResult>{}(app), std::hash<AppResult>{}(AppResult(app)));
  EXPECT_EQ((std::unordered_set<ContentResult>{{"a", "/a", 1, 2.0, 0.5, "x"}, {"a", "/a", 1, 2.0, 0.5, "x"}}).size(),
            1u);
}

// Lists and objects are joined with ", " and get no brackets, even when nested:
// [[1,2],{"k":[true]}] becomes "1, 2, k: true". A null gives empty text but keeps its place, so
// ["a",1,null] ends in ", ". Object keys come out sorted, whatever their order in the input.
// Numbers are doubles, so 12.0 loses its fraction and 2^63-1 rounds up to 2^63.
TEST(JSONValueTest, Description) {
  const std::pair<const char*, const char*> cases[] = {
      {"3", "3"},
      {"2.5", "2.5"},
      {"0.1", "0.1"},
      {"12.0", "12"},
      {"-3.0", "-3"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {R"("text")", "text"},
      {R"(["a",1,null])", "a, 1, "},
      {R"({"b":1,"a":"x"})", "a: x, b: 1"},
      {"[]", ""},
      {"{}", ""},
      {R"([[1,2],{"k":[true]}])", "1, 2, k: true"},
      {"{\"\xC3\xA9\":1,\"z\":2}", "z: 2, \xC3\xA9: 1"},  // keys by scalar value: U+00E9 after z
      {"-9223372036854775808", "-9223372036854775808"},   // -2^63 converts exactly
      {"9223372036854775807", "9223372036854775808"},     // the double 2^63: beyond int64_t, not wrapped
      {"9223372036854775808", "9223372036854775808"},
      {"1e20", "1e+20"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
  };
  for (const auto& [json, text] : cases) {
    auto value = decodeJson<JSONValue>(json);
    // Stops the test here, because the next line reads the value and may do so only when there is
    // one.
    ASSERT_TRUE(value.has_value()) << json;
    EXPECT_EQ(value->description(), text) << json;
  }
}

}  // namespace
}  // namespace ferrow::app
