// SearchModel over the real Core on a temporary index, with the real search
// pools and the main thread's event loop: what typing leaves in the columns
// once every search has answered.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/launcher/core_search_backend.h"
#include "app/launcher/search_model.h"
#include "app/launcher/search_pools.h"
#include "app/platform/qt_executors.h"
#include "app/tests/support/fake_workspace.h"

namespace ferrow::app {
namespace {

namespace fs = std::filesystem;

// The names come back sorted, so a comparison with a literal list does not depend on how the
// engine ranks its hits.
std::vector<std::string> names_of(const ColumnState& state) {
  std::vector<std::string> out;
  for (const auto& item : state.items) out.push_back(item.name);
  std::sort(out.begin(), out.end());
  return out;
}

// Builds a real index over three small files, then a model on top of it. A failed ASSERT in SetUp
// keeps the test body from running, but TearDown still runs, so it has to cope with a model that
// was never made.
class SearchModelCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME must be set, because the result of getenv goes straight into the path. The corpus and
    // the index lie side by side under it, so the index files are not themselves among the indexed
    // roots.
    const fs::path home = std::getenv("HOME");
    corpus_ = home / "corpus";
    fs::create_directories(corpus_ / "letters");
    write("quarterly report.txt", "the budget of the quarterly report\n");
    write("letters/notes.md", "meeting notes about the budget\n");
    write("letters/quarters.txt", "four quarters make a year\n");

    core_ = Core::open((home / "index" / "index.sqlite").string());
    ASSERT_TRUE(core_);
    // The corpus path is pasted into the JSON text without escaping, so it must hold no quote or
    // backslash.
    ASSERT_TRUE(core_->configure(R"({"roots":[")" + corpus_.string() + R"("]})"));
    // The scan comes before the content indexing, which works through files in batches and needs
    // them found first.
    core_->takeReply(core_->api().fw_scan_roots(core_->engine()));
    // Content is indexed batch by batch until nothing remains. A reply without a remaining count
    // reads as 0 and ends the loop too, and a reply that does not decode aborts the set-up instead
    // of looping for ever.
    for (;;) {
      const auto batch = Core::decode<ContentBatchResult>(
          core_->takeReply(core_->api().fw_index_content(core_->engine(), 50, 200)));
      ASSERT_TRUE(batch);
      if (batch->remaining.value_or(0) == 0) break;
    }
    model_ = std::make_unique<SearchModel>(std::make_shared<CoreSearchBackend>(core_), pools_.executors(main_),
                                           workspace_, clipboard_);
  }

  void TearDown() override {
    // The model goes first, so that answers still on their way find no model. Waiting for both
    // pools afterwards keeps their searches from running on into the destruction of the members.
    model_.reset();
    pools_.names.waitForDone(std::chrono::seconds(30));
    pools_.contents.waitForDone(std::chrono::seconds(30));
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(corpus_ / name) << text; }

  // Processes events until no column loads any more, or 20 seconds pass.
  bool settle() {
    // The deadline is checked between two turns of the event loop. Each turn handles pending
    // events for up to 20 milliseconds and does not wait for new ones, so the loop spins while the
    // pools work.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (model_->isAnyLoading()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  fs::path corpus_;
  std::shared_ptr<Core> core_;
  MainThreadExecutor main_;
  // Declared after main_, which it is built on, and so destroyed before it. The same holds for
  // model_ below, which is built from the members above it.
  SearchPools pools_{main_};
  testing::FakeWorkspace workspace_;
  testing::FakeClipboard clipboard_;
  std::unique_ptr<SearchModel> model_;
};

TEST_F(SearchModelCoreTest, TypingAWordLeavesTheColumnsOfTheFinalText) {
  const std::string word = "quarterly";
  // The prefixes run "q", "qu", "qua" and so on to the whole word: nine different texts, hence the
  // nine generations expected below.
  for (size_t n = 1; n <= word.size(); ++n) {
    model_->setQuery(word.substr(0, n));
    QCoreApplication::processEvents();  // some answers of earlier texts land in between
  }
  ASSERT_TRUE(settle());
  EXPECT_EQ(model_->generation(), word.size());
  const auto names = names_of(model_->column(ColumnID::names));
  const auto contents = names_of(model_->column(ColumnID::contents));
  // Of the three files, one contains the word "quarterly". The text in quarters.txt has
  // "quarters", which matches shorter prefixes, so a leftover answer of an earlier text would show
  // up here.
  EXPECT_EQ(contents, std::vector<std::string>{"quarterly report.txt"});
  ASSERT_TRUE(model_->selection());
  EXPECT_EQ(model_->selectedItem()->name, "quarterly report.txt");

  // The same as the final text searched on its own.
  model_->setQuery("");
  // The empty query in between is needed: setting the text that is already there starts no new
  // generation, and the second search would not take place.
  model_->setQuery(word);
  ASSERT_TRUE(settle());
  EXPECT_EQ(names_of(model_->column(ColumnID::names)), names);
  EXPECT_EQ(names_of(model_->column(ColumnID::contents)), contents);
}

TEST_F(SearchModelCoreTest, AMisspeltWordBringsItsSuggestion) {
  // No file contains "budgrt", so the contents column stays empty and the suggestion has to come
  // from the indexed word "budget".
  model_->setQuery("budgrt");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(model_->column(ColumnID::contents).items.empty());
  EXPECT_EQ(model_->suggestion(), "budget");

  model_->setQuery("budget");
  ASSERT_TRUE(settle());
  // A correctly spelt word must clear the suggestion of the query before it. Both files that
  // mention the budget are found, and quarters.txt, which does not, is absent.
  EXPECT_FALSE(model_->suggestion());
  EXPECT_EQ(names_of(model_->column(ColumnID::contents)),
            (std::vector<std::string>{"notes.md", "quarterly report.txt"}));
}

}  // namespace
}  // namespace ferrow::app
