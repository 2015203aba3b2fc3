// Selection, keyboard navigation and item actions of SearchModel, as tables
// over columns of given sizes, with the fake workspace and clipboard.
#include <gtest/gtest.h>

#include "app/launcher/search_model.h"
#include "app/tests/support/fake_search_backend.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using testing::FakeSearchBackend;
using testing::FakeWorkspace;
using Kind = FakeWorkspace::Kind;

// The columns a case starts from: item counts, folded columns, the first
// application's match kind.
struct Columns {
  // The defaults describe empty, unfolded columns, so a case names only what it needs. A match
  // kind has no effect while apps is 0.
  int apps = 0, names = 0, contents = 0;
  bool names_collapsed = false, apps_collapsed = false;
  const char* first_app_kind = "prefix";  // null: none
};

// The path encodes column and row, so a test can tell from a path alone which item it got: row 2
// of names is "/names/2.txt". The folders are indexed by the column's raw value and must stay in
// that order.
std::string path_of(ColumnID c, int row) {
  static const char* kFolders[] = {"/apps/", "/names/", "/contents/"};
  return kFolders[raw(c)] + std::to_string(row) + (c == ColumnID::apps ? ".desktop" : ".txt");
}

// The name is copied before the path is moved from; the other way round it would be taken from a
// moved-from string.
SearchHit path_hit(std::string path) {
  SearchHit h;
  h.name = path;
  h.path = std::move(path);
  return h;
}

// Builds a script that gives the same n rows whatever the query or generation. Only row 0 gets the
// match kind, and the check on n keeps an empty answer from being indexed.
FakeSearchBackend::Script rows(ColumnID c, int n, const char* first_kind = nullptr) {
  return [c, n, first_kind](const std::string&, uint64_t) {
    SearchAnswer a;
    for (int i = 0; i < n; ++i) a.results.push_back(path_hit(path_of(c, i)));
    if (n > 0 && first_kind) a.results[0].kind = first_kind;
    return SearchOutcome(a);
  };
}

// Runs a real SearchModel on fakes. Work on the three executors waits until a test runs it, so a
// test decides when answers arrive. One model serves all cases of a table, and fill() brings it to
// the next starting point.
class SearchModelActionsTest : public ::testing::Test {
 protected:
  // Fills the columns; `start` is the selection to begin from (none: no
  // selection, and nothing chosen automatically).
  void fill(const Columns& cols, std::optional<std::pair<ColumnID, int>> start) {
    // The apps answer is applied inside setQuery: marking the generation as
    // navigated there keeps it from choosing a row.
    backend_->apps = [this, inner = rows(ColumnID::apps, cols.apps, cols.first_app_kind)](const std::string& text,
                                                                                          uint64_t g) {
      model_.setUserHasNavigated(true);
      return inner(text, g);
    };
    backend_->names = rows(ColumnID::names, cols.names);
    backend_->contents = rows(ColumnID::contents, cols.contents);
    // Adding a letter makes each fill a different query ("q", then "qq"), so the model searches
    // again even when a case has the same columns as the one before.
    model_.setQuery(model_.query() + "q");
    // The searches run before main_, which delivers their results; the content search starts only
    // after its delay, so that executor's clock is moved on by it.
    names_.runUntilIdle();
    contents_.advance(kContentDelay);
    main_.runUntilIdle();
    // Undoes the mark set in the script above, so that a flag found set later comes from the step
    // under test.
    model_.setUserHasNavigated(false);
    // Both folds are set every time, also to false, because the model still has those of the
    // previous case.
    model_.setCollapsed(ColumnID::apps, cols.apps_collapsed);
    model_.setCollapsed(ColumnID::names, cols.names_collapsed);
    // Comes last, when the rows exist: select() ignores a row the column does not have.
    if (start) model_.select(start->first, start->second);
    model_.onDismiss = [this] { ++dismissed_; };
  }

  testing::ManualExecutor main_, names_, contents_;
  std::shared_ptr<FakeSearchBackend> backend_ = std::make_shared<FakeSearchBackend>();
  FakeWorkspace workspace_;
  testing::FakeClipboard clipboard_;
  SearchModel model_{backend_, SearchExecutors{main_, names_, contents_}, workspace_, clipboard_};
  int dismissed_ = 0;
};

TEST_F(SearchModelActionsTest, Navigation) {
  using Start = std::optional<std::pair<ColumnID, int>>;
  struct Case {
    const char* what;
    Columns cols;
    Start start;
    std::function<void(SearchModel&)> move;
    std::optional<Selection> want;
  };
  const auto down = [](SearchModel& m) { m.moveRow(1); };
  const auto up = [](SearchModel& m) { m.moveRow(-1); };
  const auto left = [](SearchModel& m) { m.moveColumn(-1); };
  const auto right = [](SearchModel& m) { m.moveColumn(1); };
  // A selection holds the path as well as the row, so the comparison also fails when the right row
  // number points to another item.
  const auto at = [](ColumnID c, int row) { return Selection{c, row, path_of(c, row)}; };
  // A sideways move keeps the row number but limits it to the target's last row: from row 5 into 3
  // names it lands on 2, from row 4 into 9 names it stays 4. Empty and folded columns are passed
  // over, yet a selection already inside a folded column still moves up and down there.
  const Case cases[] = {
      {"down on the last row stays", {.names = 3}, Start{{ColumnID::names, 2}}, down, at(ColumnID::names, 2)},
      {"up on row 0 stays", {.names = 3}, Start{{ColumnID::names, 0}}, up, at(ColumnID::names, 0)},
      {"down moves", {.names = 3}, Start{{ColumnID::names, 0}}, down, at(ColumnID::names, 1)},
      {"up without a selection takes the first non-empty column", {.names = 2, .contents = 2}, Start{}, up,
       at(ColumnID::names, 0)},
      {"down without a selection skips a folded column", {.apps = 2, .names = 2, .apps_collapsed = true}, Start{},
       down, at(ColumnID::names, 0)},
      {"nothing to select", {}, Start{}, down, std::nullopt},
      {"right keeps the row where it fits", {.apps = 6, .names = 3}, Start{{ColumnID::apps, 5}}, right,
       at(ColumnID::names, 2)},
      {"right keeps the row", {.apps = 6, .names = 9}, Start{{ColumnID::apps, 4}}, right, at(ColumnID::names, 4)},
      {"right jumps over an empty column", {.apps = 2, .contents = 4}, Start{{ColumnID::apps, 1}}, right,
       at(ColumnID::contents, 1)},
      {"right jumps over a folded column", {.apps = 2, .names = 4, .contents = 4, .names_collapsed = true},
       Start{{ColumnID::apps, 1}}, right, at(ColumnID::contents, 1)},
      {"right at the last column stays", {.apps = 2, .contents = 4}, Start{{ColumnID::contents, 3}}, right,
       at(ColumnID::contents, 3)},
      {"left in the first column stays", {.apps = 2, .names = 4}, Start{{ColumnID::apps, 1}}, left,
       at(ColumnID::apps, 1)},
      {"left without a selection acts as down", {.names = 2}, Start{}, left, at(ColumnID::names, 0)},
      {"up and down work within a folded column", {.names = 3, .names_collapsed = true},
       Start{{ColumnID::names, 0}}, down, at(ColumnID::names, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill(c.cols, c.start);
    c.move(model_);
    EXPECT_EQ(model_.selection(), c.want);
    // Holds for moves that change nothing too, such as down on the last row or in empty columns:
    // the key press itself counts.
    EXPECT_TRUE(model_.userHasNavigated());
  }
}

TEST_F(SearchModelActionsTest, SelectIgnoresRowsOutsideTheColumn) {
  fill({.names = 2}, std::nullopt);
  // Below the first row, one past the last of two, and far outside. The apps column is empty, so
  // even its row 0 does not exist.
  for (int row : {-1, 2, 100}) model_.select(ColumnID::names, row);
  model_.select(ColumnID::apps, 0);
  EXPECT_FALSE(model_.selection());
  EXPECT_FALSE(model_.userHasNavigated());
}

TEST_F(SearchModelActionsTest, ASelectionWhoseRowNoLongerFitsFindsItsPath) {
  fill({.names = 6}, std::nullopt);
  // The next query's rows arrive while the old ones, still shown, are selected.
  backend_->names = [](const std::string&, uint64_t) {
    SearchAnswer a;
    for (const char* p : {"/names/9.txt", "/names/5.txt"}) a.results.push_back(path_hit(p));
    return SearchOutcome(a);
  };
  model_.setQuery("other");
  // The six old rows are still shown, so row 5 is valid here and the selection takes the path
  // "/names/5.txt".
  model_.select(ColumnID::names, 5);
  names_.runUntilIdle();
  main_.runUntilIdle();
  // The new answer has two rows, so row 5 fits nothing any more. The selection itself is left as
  // it was; selectedItem() looks for its path and finds it at index 1.
  ASSERT_EQ(model_.selection()->row, 5);
  ASSERT_TRUE(model_.selectedItem());
  EXPECT_EQ(model_.selectedItem()->id, "1#1#/names/5.txt");

  backend_->names = [](const std::string&, uint64_t) { return SearchOutcome(SearchAnswer{}); };
  model_.setQuery("third");
  model_.select(ColumnID::names, 5);  // no such row any more: stays unselected
  EXPECT_FALSE(model_.selectedItem());
}

TEST_F(SearchModelActionsTest, Actions) {
  using Start = std::optional<std::pair<ColumnID, int>>;
  struct Case {
    const char* what;
    Columns cols;
    Start start;
    std::function<void(SearchModel&)> act;
    std::vector<FakeWorkspace::Request> requests;
    int dismissed;
    std::vector<std::string> copied = {};
  };
  const auto open_selected = [](SearchModel& m) { m.openSelected(); };
  const auto reveal = [](SearchModel& m) { m.revealSelected(); };
  const auto copy = [](SearchModel& m) { m.copySelectedPath(); };
  // Opening and revealing send one request and dismiss once; copying fills the clipboard and does
  // not dismiss. With nothing selected, openSelected() acts only when the first application is an
  // exact match.
  const Case cases[] = {
      {"an application is launched", {.apps = 2}, Start{{ColumnID::apps, 1}}, open_selected,
       {{Kind::kOpenApplication, "/apps/1.desktop", ""}}, 1},
      {"a file is opened", {.names = 2}, Start{{ColumnID::names, 1}}, open_selected,
       {{Kind::kOpenPath, "/names/1.txt", ""}}, 1},
      {"a content hit is opened", {.contents = 1}, Start{{ColumnID::contents, 0}}, open_selected,
       {{Kind::kOpenPath, "/contents/0.txt", ""}}, 1},
      {"nothing selected: an exact application", {.apps = 2, .names = 2, .first_app_kind = "exact"}, Start{},
       open_selected, {{Kind::kOpenApplication, "/apps/0.desktop", ""}}, 1},
      {"nothing selected: a prefix match is not opened", {.apps = 2, .first_app_kind = "prefix"}, Start{},
       open_selected, {}, 0},
      {"nothing selected: no match kind", {.apps = 2, .first_app_kind = nullptr}, Start{}, open_selected, {}, 0},
      {"nothing selected, no applications", {.names = 2}, Start{}, open_selected, {}, 0},
      {"reveal", {.names = 2}, Start{{ColumnID::names, 1}}, reveal, {{Kind::kReveal, "/names/1.txt", ""}}, 1},
      {"reveal an application's entry", {.apps = 1}, Start{{ColumnID::apps, 0}}, reveal,
       {{Kind::kReveal, "/apps/0.desktop", ""}}, 1},
      {"reveal without a selection", {.names = 2}, Start{}, reveal, {}, 0},
      {"copy keeps the panel", {.contents = 2}, Start{{ColumnID::contents, 1}}, copy, {}, 0, {"/contents/1.txt"}},
      {"copy without a selection", {.names = 2}, Start{}, copy, {}, 0},
      {"open with", {.names = 2}, Start{},
       [](SearchModel& m) {
         // Acts on the item it is given, not on the selection, of which there is none here.
         m.openWith(m.column(ColumnID::names).items[1], AppChoice{"org.example.Editor.desktop", "Editor"});
       },
       {{Kind::kOpenWith, "/names/1.txt", "org.example.Editor.desktop"}}, 1},
      {"open from a row's menu", {.apps = 1}, Start{},
       [](SearchModel& m) { m.open(m.column(ColumnID::apps).items[0]); },
       {{Kind::kOpenApplication, "/apps/0.desktop", ""}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill(c.cols, c.start);
    // The fakes and the counter live through the whole table, so what the previous case recorded
    // is cleared before acting.
    workspace_.requests.clear();
    clipboard_.texts.clear();
    dismissed_ = 0;
    c.act(model_);
    EXPECT_EQ(workspace_.requests, c.requests);
    EXPECT_EQ(dismissed_, c.dismissed);
    EXPECT_EQ(clipboard_.texts, c.copied);
  }
}

// A row opened from its menu or by a double click need not be the selected
// one: when it is gone, the selection stays on its own item, which may have
// moved up a row; in another generation nothing is dropped.
TEST_F(SearchModelActionsTest, AGoneRowLeavesTheSelectionOnItsItem) {
  fill({.names = 3}, std::pair{ColumnID::names, 2});
  workspace_.missing = {"/names/0.txt"};
  model_.open(model_.column(ColumnID::names).items[0]);
  // The panel stays, so that the notice can be seen.
  EXPECT_EQ(dismissed_, 0);
  ASSERT_TRUE(model_.selectedItem());
  EXPECT_EQ(model_.selectedItem()->path, "/names/2.txt");
  // Dropping row 0 moves the selected item from row 2 to row 1, and the selection follows it.
  EXPECT_EQ(model_.selection()->row, 1);
  ASSERT_TRUE(model_.notice());
  EXPECT_EQ(*model_.notice(), (Notice{Notice::Kind::kNoLongerThere, "/names/0.txt"}));

  // The answer comes after the user typed on: the new rows stay.
  fill({.names = 3}, std::nullopt);
  // Keeps the check's answer back until answerHeldChecks(), so a new query can come in between.
  workspace_.holdChecks = true;
  model_.open(model_.column(ColumnID::names).items[0]);
  fill({.names = 3}, std::nullopt);  // a new generation with the same paths
  // A copy, taken before the late answer. "/names/0.txt" still counts as missing and is among the
  // new rows too, so only the generation tells the model that the answer is not about them.
  const auto before = model_.column(ColumnID::names).items;
  workspace_.answerHeldChecks();
  EXPECT_EQ(model_.column(ColumnID::names).items, before);
  EXPECT_FALSE(model_.notice());
}

TEST_F(SearchModelActionsTest, ActionsWithoutADismissCallbackStillRun) {
  fill({.names = 1}, std::pair{ColumnID::names, 0});
  // Calling an empty std::function throws, so the model has to test the callback before using it.
  model_.onDismiss = nullptr;
  model_.openSelected();
  model_.revealSelected();
  EXPECT_EQ(workspace_.requests.size(), 2u);
}

}  // namespace
}  // namespace ferrow::app
