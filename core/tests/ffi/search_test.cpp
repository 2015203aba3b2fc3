// Name and content searches through the header: answer shapes, generations
// and cancellation, the did-you-mean word.
#include <filesystem>

#include <gtest/gtest.h>

#include "ffi/ffi_support.h"

namespace ferrow::testing {
namespace {

using nlohmann::json;
using Keys = std::vector<std::string>;

const Keys kNameKeys = {"generation", "more", "ms", "query", "results", "total"};
const Keys kContentKeys = {"generation", "ms", "query", "results", "suggestion", "total"};
const Keys kCancelledKeys = {"cancelled", "generation"};

class SearchTest : public TreeIndexTest {
 protected:
  // Scans the tree and stores the text of every document in it.
  void index_all() {
    json counts = take_json(fw_scan_roots(index.engine()));
    ASSERT_FALSE(counts.contains("error")) << counts;
    for (;;) {
      json batch = take_json(fw_index_content(index.engine(), 500, 60'000));
      ASSERT_FALSE(batch.contains("error")) << batch;
      if (batch["remaining"] == 0) break;
    }
  }

  std::string names(const char* query, uint32_t limit, uint64_t generation) {
    return take(fw_search_names(index.engine(), query, limit, generation));
  }
  std::string content(const char* query, uint32_t limit, uint64_t generation) {
    return take(fw_search_content(index.engine(), query, limit, generation));
  }
};

TEST_F(SearchTest, AnswersReadTheirKeysInOrderAndExcerptsCarryTheMarks) {
  index.dir().write("tree/Quokka notes.txt", "The quokka sleeps under the eucalyptus tree.");
  index.dir().write("tree/café.md", "crème brûlée");
  index_all();

  std::string text = names("quokka", 200, 0);
  ASSERT_EQ(keys_in_text_order(text), kNameKeys) << text;
  json answer = json::parse(text);
  EXPECT_EQ(answer["generation"], 0);
  EXPECT_EQ(answer["query"], "quokka");
  EXPECT_EQ(answer["more"], false);
  ASSERT_EQ(answer["total"], 1);
  auto hit = nlohmann::ordered_json::parse(text)["results"][0];
  EXPECT_EQ(keys_in_text_order(hit), (Keys{"is_dir", "kind", "mtime", "name", "path", "size"}));
  EXPECT_EQ(hit["path"], tree + "/Quokka notes.txt");
  EXPECT_EQ(hit["kind"], "prefix");
  EXPECT_EQ(hit["is_dir"], false);

  text = content("quokka", 100, 0);
  ASSERT_EQ(keys_in_text_order(text), kContentKeys) << text;
  answer = json::parse(text);
  ASSERT_EQ(answer["total"], 1) << text;
  EXPECT_EQ(answer["suggestion"], nullptr);
  hit = nlohmann::ordered_json::parse(text)["results"][0];
  EXPECT_EQ(keys_in_text_order(hit), (Keys{"excerpt", "mtime", "name", "path", "score", "size"}));
  EXPECT_NE(text.find(R"(The \u0002quokka\u0003 sleeps)"), std::string::npos) << text;
  EXPECT_TRUE(hit["score"].is_number());

  // Non-ASCII names and texts travel as raw UTF-8.
  text = content("crème", 100, 0);
  EXPECT_NE(text.find("\"name\":\"café.md\""), std::string::npos) << text;
}

TEST_F(SearchTest, EmptyQueriesAndLimitZero) {
  for (int i = 0; i < 3; ++i) index.dir().write("tree/zebra" + std::to_string(i) + ".txt", "zebra stripes");
  index_all();
  json answer = json::parse(content("", 100, 0));
  EXPECT_EQ(answer["total"], 0);
  EXPECT_EQ(answer["results"], json::array());
  EXPECT_EQ(answer["suggestion"], nullptr);
  answer = take_json(fw_search_content(index.engine(), nullptr, 100, 0));
  EXPECT_EQ(answer["query"], "");
  EXPECT_EQ(answer["total"], 0);

  EXPECT_EQ(json::parse(names("zebra", 0, 0))["results"].size(), 1u);
  EXPECT_EQ(json::parse(content("zebra", 0, 0))["results"].size(), 1u);
}

TEST_F(SearchTest, DidYouMeanOnlyForOneWordThatFoundNothing) {
  index.dir().write("tree/a.txt", "the elephant remembers");
  index_all();
  const std::vector<std::pair<const char*, json>> cases = {
      {"elephamt", "elephant"},
      {"\"elephamt\"", "elephant"},  // a quoted single word is a word
      {"elephamt kind:folder", "elephant"},  // folders only still asks
      {"elephant", nullptr},                 // found: no suggestion
      {"elephamt remembers", nullptr},
      {"\"elephamt remembers\"", nullptr},
      {"name:elephamt", nullptr},
  };
  for (const auto& [query, suggestion] : cases) {
    json answer = json::parse(content(query, 100, 0));
    EXPECT_EQ(answer["suggestion"], suggestion) << query << " " << answer;
  }
}

// Enough files that every search runs past the progress handler's period:
// 3,000 names, of which 1,000 documents.
class OvertakenSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    TreeIndexTest::SetUp();
    for (int i = 0; i < 3000; ++i) {
      index.dir().write("tree/d" + std::to_string(i / 100) + "/report " + std::to_string(i) +
                            (i % 3 == 0 ? ".txt" : ".bin"),
                        "quarterly report number " + std::to_string(i));
    }
    index_all();
  }
};

TEST_F(OvertakenSearchTest, SearchBelowTheGenerationAnswersCancelledAndTheNextOneNormally) {
  fw_begin_query(index.engine(), 7);
  for (int round = 0; round < 2; ++round) {  // the cancelled search's reader serves the next one
    std::string text = names("report", 200, 6);
    EXPECT_EQ(keys_in_text_order(text), kCancelledKeys) << text;
    EXPECT_EQ(text, R"({"cancelled":true,"generation":6})");
    EXPECT_EQ(content("quarterly", 100, 6), R"({"cancelled":true,"generation":6})");

    json answer = json::parse(names("report", 200, 7));
    EXPECT_EQ(answer["generation"], 7);
    EXPECT_EQ(answer["results"].size(), 200u);
    answer = json::parse(content("quarterly", 100, 7));
    EXPECT_EQ(answer["generation"], 7);
    EXPECT_EQ(answer["results"].size(), 100u);
    // Later generations are answered too: only a larger shared value cancels.
    EXPECT_EQ(json::parse(names("report", 10, 8))["generation"], 8);
  }
}

TEST_F(OvertakenSearchTest, BeginQueryOnlyRaises) {
  fw_begin_query(index.engine(), 9);
  fw_begin_query(index.engine(), 3);
  fw_begin_query(nullptr, 100);
  EXPECT_EQ(names("report", 10, 8), R"({"cancelled":true,"generation":8})");
  EXPECT_FALSE(json::parse(names("report", 10, 9)).contains("cancelled"));
}

// A search at a generation already passed that nothing interrupted (its
// statements end before the progress handler is first called) is answered in
// full, like any finished search; the caller tells it is stale by its
// generation.
TEST_F(SearchTest, FinishedSearchAtAPassedGenerationIsAnsweredInFull) {
  index.dir().write("tree/Quokka notes.txt", "The quokka sleeps under the eucalyptus tree.");
  index_all();
  fw_begin_query(index.engine(), 5);
  for (uint64_t generation : {uint64_t{3}, uint64_t{5}}) {
    json answer = json::parse(content("quokka", 100, generation));
    EXPECT_EQ(answer["generation"], generation) << answer;
    EXPECT_EQ(answer["total"], 1) << answer;
    answer = json::parse(names("quokka", 100, generation));
    EXPECT_EQ(answer["total"], 1) << answer;
  }
}

// A failure that is not an interruption is an error while the search's
// generation is current, and a cancellation once a newer one has begun.
TEST_F(SearchTest, FailuresAreErrorsUnlessOvertaken) {
  // Readers opened from now on find an empty database in its place.
  std::filesystem::rename(index.db_path(), index.db_path() + ".moved");
  json answer = json::parse(names("x", 10, 0));
  ASSERT_EQ(answer.size(), 1u) << answer;
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("no such table")) << answer;
  fw_begin_query(index.engine(), 1);
  EXPECT_EQ(content("word", 10, 0), R"({"cancelled":true,"generation":0})");
}

}  // namespace
}  // namespace ferrow::testing
