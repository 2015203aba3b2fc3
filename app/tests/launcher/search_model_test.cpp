// SearchModel on manual executors with a scripted backend: generations,
// the column rule, the automatic selection. Each executor has a clock of its
// own, so that searches and their deliveries can be run apart.
#include "app/launcher/search_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "app/launcher/search_model_object.h"
#include "app/tests/support/fake_search_backend.h"
#include "app/tests/support/fake_workspace.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using testing::FakeSearchBackend;
using Search = FakeSearchBackend::Search;
using namespace std::chrono_literals;

// Takes the name from the path, which is why it is cut out before the path is moved away.
// "/names/0" gives "0"; a path without a slash is its own name, since npos + 1 wraps round to 0.
SearchHit hit(std::string path, std::optional<std::string> kind = std::nullopt) {
  SearchHit h;
  h.name = path.substr(path.rfind('/') + 1);
  h.path = std::move(path);
  h.kind = std::move(kind);
  return h;
}

// A total or time that is not given stays absent in the answer, which lets a test see what the
// model puts in its place.
SearchAnswer answer(std::vector<SearchHit> results, std::optional<int64_t> total = std::nullopt,
                    std::optional<double> ms = std::nullopt) {
  SearchAnswer a;
  a.results = std::move(results);
  a.total = total;
  a.ms = ms;
  return a;
}

SearchAnswer cancelled() {
  SearchAnswer a;
  a.cancelled = true;
  return a;
}

// Answers `n` hits under /prefix for any text.
FakeSearchBackend::Script hits(const std::string& prefix, int n) {
  // The prefix and the count are captured by value, because the script is stored in the backend
  // and runs long after this call has returned.
  return [prefix, n](const std::string&, uint64_t) {
    std::vector<SearchHit> results;
    for (int i = 0; i < n; ++i) results.push_back(hit("/" + prefix + "/" + std::to_string(i)));
    return SearchOutcome(answer(results));
  };
}

// Keeps the column's order, unlike a set comparison, so tests also check the position of each row.
std::vector<std::string> paths(const ColumnState& state) {
  std::vector<std::string> out;
  for (const auto& item : state.items) out.push_back(item.path);
  return out;
}

// Nothing runs here until a test drives an executor, so a test can stop between a search and its
// delivery. Application searches are the exception: they are answered inside setQuery.
class SearchModelTest : public ::testing::Test {
 protected:
  // Runs the name searches, the content searches that are due after the
  // delay, and then the deliveries.
  void runSearches() {
    // The main executor comes last because the searches queue their answers on it; run earlier, it
    // would leave them undelivered. Name searches run before content searches, so names is the
    // first of the two to bring rows.
    names_.runUntilIdle();
    contents_.advance(kContentDelay);
    main_.runUntilIdle();
  }

  const ColumnState& col(ColumnID c) const { return model_->column(c); }

  testing::ManualExecutor main_, names_, contents_;
  // Shared with the model, so that a test can change the scripts and read the recorded calls while
  // the model uses the same backend.
  std::shared_ptr<FakeSearchBackend> backend_ = std::make_shared<FakeSearchBackend>();
  testing::FakeWorkspace workspace_;
  testing::FakeClipboard clipboard_;
  // Declared last, because it is built from the members above and must be destroyed before them.
  std::unique_ptr<SearchModel> model_ =
      std::make_unique<SearchModel>(backend_, SearchExecutors{main_, names_, contents_}, workspace_, clipboard_);
};

TEST(TrimQueryTest, TrimsUnicodeWhiteSpaceOnly) {
  // Each pair is an input and its expected result. White space goes from both ends but not from
  // the middle: the line separator before "two words" and the next-line character after it are
  // removed, and the blank between the words stays.
  const std::pair<std::string, std::string> cases[] = {
      {" word ", "word"},
      {"\u00A0\u3000word\n\t", "word"},
      {"\u2028two words\u0085", "two words"},
      {"\u200Bword", "\u200Bword"},  // a zero-width space is no white space
      {" \n\u00A0\u3000 ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_query(in), out) << in;
}

TEST_F(SearchModelTest, TheTrimmedTextAndTheLimitsReachTheBackend) {
  model_->setQuery("\u3000 word\n");
  // The text is kept as typed, and trimming applies to what is searched. A text field bound to the
  // query would otherwise lose blanks while the user types.
  EXPECT_EQ(model_->query(), "\u3000 word\n");
  EXPECT_EQ(backend_->begun, std::vector<uint64_t>{1});
  // No executor has run yet, so this call was made inside setQuery itself. Its last value is 0
  // although generation 1 has begun; the name and content calls below carry the 1.
  EXPECT_EQ(backend_->callsOf(Search::kApps), (std::vector<FakeSearchBackend::Call>{{Search::kApps, "word", 50, 0}}));
  names_.runUntilIdle();
  EXPECT_EQ(backend_->callsOf(Search::kNames), (std::vector<FakeSearchBackend::Call>{{Search::kNames, "word", 200, 1}}));
  // One millisecond short of the delay there must be no content search; the next millisecond
  // completes the delay and starts it.
  contents_.advance(kContentDelay - 1ms);
  EXPECT_TRUE(backend_->callsOf(Search::kContent).empty());
  contents_.advance(1ms);
  EXPECT_EQ(backend_->callsOf(Search::kContent),
            (std::vector<FakeSearchBackend::Call>{{Search::kContent, "word", 100, 1}}));
}

TEST_F(SearchModelTest, EveryChangeIsOneGenerationAndTheSameTextNone) {
  // The model starts with an empty text, so "a", "", "b" and "b " are four changes and the
  // repeated "b" is none.
  for (const char* text : {"a", "", "b", "b", "b "}) model_->setQuery(text);
  EXPECT_EQ(model_->generation(), 4u);
  // The backend is told of the generation for the empty text too, though nothing is searched for
  // it. That leaves three application searches: "a", "b" and "b ".
  EXPECT_EQ(backend_->begun, (std::vector<uint64_t>{1, 2, 3, 4}));
  // "b " searches "b" again: a new generation all the same.
  EXPECT_EQ(backend_->callsOf(Search::kApps).size(), 3u);
}

TEST_F(SearchModelTest, BlanksOnlyEmptyEveryColumnAndSearchNothing) {
  backend_->apps = hits("apps", 2);
  backend_->names = hits("names", 3);
  // Written out rather than made with hits(), because the suggestion arrives with the content
  // answer and must be there for the blank query to clear.
  backend_->contents = [](const std::string&, uint64_t) {
    SearchAnswer a = answer({hit("/c/x")});
    a.suggestion = "word";
    return SearchOutcome(a);
  };
  for (const std::string blanks : {" ", "\n", "\u00A0", "\u3000", " \t\n\u00A0\u3000 "}) {
    SCOPED_TRACE(blanks);
    // Each round first fills the columns, the selection and the suggestion again; otherwise the
    // later blanks would be tested on a model that is already empty.
    model_->setQuery("query");
    runSearches();
    ASSERT_TRUE(model_->selection());
    ASSERT_TRUE(model_->suggestion());
    const size_t calls = backend_->calls.size();
    const uint64_t generation = model_->generation();

    model_->setQuery(blanks);
    // The executors are run once more so that a search wrongly queued for the blanks would be
    // counted below.
    runSearches();
    EXPECT_EQ(model_->generation(), generation + 1);
    EXPECT_EQ(model_->query(), blanks);
    EXPECT_EQ(backend_->calls.size(), calls);
    // The whole state is compared with a fresh one, so leftover totals, times, failures or loading
    // flags fail the test as well as leftover rows.
    for (ColumnID c : kAllColumns) EXPECT_EQ(col(c), ColumnState{}) << raw(c);
    EXPECT_FALSE(model_->isAnyLoading());
    EXPECT_FALSE(model_->selection());
    EXPECT_FALSE(model_->suggestion());
  }
}

TEST_F(SearchModelTest, LoadingColumnsKeepTheirRowsUntilTheirAnswer) {
  backend_->apps = hits("apps", 1);
  backend_->names = hits("names", 2);
  model_->setQuery("a");
  EXPECT_FALSE(col(ColumnID::apps).isLoading);  // answered within the same call
  EXPECT_EQ(paths(col(ColumnID::apps)), std::vector<std::string>{"/apps/0"});
  EXPECT_TRUE(col(ColumnID::names).isLoading);
  EXPECT_TRUE(col(ColumnID::contents).isLoading);
  EXPECT_TRUE(model_->isAnyLoading());
  runSearches();
  EXPECT_FALSE(model_->isAnyLoading());

  // The new script answers with a different path, which tells the old rows, kept while "ab" loads,
  // from the rows of its answer.
  backend_->names = hits("other", 1);
  model_->setQuery("ab");
  EXPECT_TRUE(col(ColumnID::names).isLoading);
  EXPECT_EQ(paths(col(ColumnID::names)), (std::vector<std::string>{"/names/0", "/names/1"}));
  runSearches();
  EXPECT_EQ(paths(col(ColumnID::names)), std::vector<std::string>{"/other/0"});
}

TEST_F(SearchModelTest, AnAnswerOfAnEarlierGenerationIsDropped) {
  // The row names the text it was searched for, so an answer applied to the wrong query can be
  // recognised.
  backend_->names = [](const std::string& text, uint64_t) {
    return SearchOutcome(answer({hit("/for/" + text)}));
  };
  model_->setQuery("a");
  names_.runUntilIdle();  // searched, not yet delivered
  // Generation 2 begins while the answer for "a" waits on the main executor. Its delivery must
  // then change nothing: no rows, no end to the loading, no selection.
  model_->setQuery("ab");
  main_.runUntilIdle();
  EXPECT_TRUE(col(ColumnID::names).items.empty());
  EXPECT_TRUE(col(ColumnID::names).isLoading);
  EXPECT_FALSE(model_->selection());

  runSearches();
  EXPECT_EQ(paths(col(ColumnID::names)), std::vector<std::string>{"/for/ab"});
}

TEST_F(SearchModelTest, SearchesOfAnOvertakenGenerationNeverRun) {
  model_->setQuery("a");
  // Part of the content delay passes for "a" before the text changes. This relies on kContentDelay
  // being longer than 100 ms; with a shorter one the search for "a" would already have run.
  contents_.advance(100ms);
  model_->setQuery("ab");
  runSearches();
  // Another second gives an overtaken content search ample time to appear if it had only been
  // postponed.
  contents_.advance(1s);
  for (Search s : {Search::kNames, Search::kContent}) {
    // A fatal check, because front() on an empty list is undefined. The single call must be the
    // one for "ab".
    ASSERT_EQ(backend_->callsOf(s).size(), 1u);
    EXPECT_EQ(backend_->callsOf(s).front().text, "ab");
  }
}

TEST_F(SearchModelTest, ACancelledAnswerLeavesItsColumnLoading) {
  backend_->names = [](const std::string&, uint64_t) { return SearchOutcome(cancelled()); };
  model_->setQuery("a");
  runSearches();
  // Cancelled is not the same as empty: an empty answer ends the loading, as it does for contents
  // here, while a cancelled one leaves the column waiting.
  EXPECT_TRUE(col(ColumnID::names).isLoading);
  EXPECT_FALSE(col(ColumnID::contents).isLoading);
  EXPECT_TRUE(model_->isAnyLoading());
  // A real answer of the same generation may still fill it.
  model_->handleAnswer(ColumnID::names, answer({hit("/late")}), model_->generation());
  EXPECT_EQ(paths(col(ColumnID::names)), std::vector<std::string>{"/late"});
}

TEST_F(SearchModelTest, TotalAndTimeDefaultToTheItemCountAndZero) {
  backend_->names = [](const std::string&, uint64_t) {
    return SearchOutcome(answer({hit("/a"), hit("/b")}));
  };
  backend_->contents = [](const std::string&, uint64_t) {
    return SearchOutcome(answer({hit("/c")}, 4000, 12.5));
  };
  model_->setQuery("a");
  runSearches();
  // The name answer gives neither number, so the total becomes its 2 items and the time 0. The
  // content answer says 4000 for a single item, and a given total is kept even when it exceeds the
  // rows.
  EXPECT_EQ(col(ColumnID::names).total, 2);
  EXPECT_EQ(col(ColumnID::names).ms, 0);
  EXPECT_EQ(col(ColumnID::contents).total, 4000);
  EXPECT_EQ(col(ColumnID::contents).ms, 12.5);
}

TEST_F(SearchModelTest, AFailedSearchEmptiesOnlyItsColumn) {
  backend_->names = hits("names", 2);
  backend_->contents = [](const std::string&, uint64_t) {
    SearchAnswer a = answer({hit("/c/x")});
    a.suggestion = "word";
    return SearchOutcome(a);
  };
  model_->setQuery("a");
  runSearches();
  // Establishes a row and a suggestion from the first query, so that the failure below has
  // something to remove.
  ASSERT_EQ(model_->suggestion(), "word");

  backend_->contents = [](const std::string&, uint64_t) {
    return SearchOutcome(std::unexpected(SearchFailure{"database is locked"}));
  };
  model_->setQuery("ab");
  runSearches();
  // The expected state is a fresh one with only the failure set: the row "/c/x" of the earlier
  // query is gone, total and time are back to 0 and the column no longer loads.
  ColumnState failed;
  failed.failure = SearchFailure{"database is locked"};
  EXPECT_EQ(col(ColumnID::contents), failed);
  EXPECT_FALSE(model_->suggestion());
  EXPECT_EQ(paths(col(ColumnID::names)), (std::vector<std::string>{"/names/0", "/names/1"}));
  EXPECT_FALSE(col(ColumnID::names).isLoading);
}

// An answer the engine could not give is kept with its column (never an
// empty answer), and storage trouble it names goes to the indexer, once per
// applied answer: a late or superseded failure is not told again.
TEST_F(SearchModelTest, AFailureStaysWithItsColumnAndItsFaultIsTold) {
  std::vector<IndexFault> told;
  model_->onIndexFault = [&](IndexFault f) { told.push_back(f); };
  // This failure names a fault for the indexer. The "database is locked" one used for contents
  // names none, so a single entry in `told` is expected although two columns fail.
  const SearchFailure damaged{"database disk image is malformed", IndexFault::kDamaged};
  backend_->names = [&](const std::string&, uint64_t) { return SearchOutcome(std::unexpected(damaged)); };
  backend_->contents = [](const std::string&, uint64_t) {
    return SearchOutcome(std::unexpected(SearchFailure{"database is locked"}));
  };
  model_->setQuery("a");
  runSearches();
  EXPECT_EQ(col(ColumnID::names).failure, damaged);
  EXPECT_TRUE(col(ColumnID::names).items.empty());
  EXPECT_EQ(col(ColumnID::contents).failure, SearchFailure{"database is locked"});
  EXPECT_EQ(told, std::vector<IndexFault>{IndexFault::kDamaged});

  model_->handleAnswer(ColumnID::names, std::unexpected(damaged), model_->generation() - 1);  // superseded
  model_->handleAnswer(ColumnID::names, std::unexpected(damaged), model_->generation());      // late
  // Neither extra answer reports the fault again: the first belongs to the generation before, and
  // the second reaches a column already filled in this one.
  EXPECT_EQ(told.size(), 1u);

  backend_->names = hits("names", 1);
  model_->setQuery("ab");
  EXPECT_EQ(col(ColumnID::names).failure, damaged);  // kept while the new search loads, which hides it
  runSearches();
  EXPECT_EQ(col(ColumnID::names).failure, std::nullopt);
  model_->setQuery(" ");
  EXPECT_EQ(col(ColumnID::contents).failure, std::nullopt);  // a blank query empties every column
}

TEST_F(SearchModelTest, AColumnIsFilledOncePerGeneration) {
  model_->setQuery("a");
  const uint64_t g = model_->generation();
  // The answers are handed to the model directly and the executors are not run, so these calls
  // alone decide the order of arrival.
  model_->handleAnswer(ColumnID::names, answer({hit("/first")}, 7, 1.0), g);
  const ColumnState filled = col(ColumnID::names);
  model_->handleAnswer(ColumnID::names, answer({hit("/second")}), g);
  model_->handleAnswer(ColumnID::names, std::unexpected(SearchFailure{"late failure"}), g);
  // The comparison covers the total of 7 and the time of 1.0 too, so neither the second answer nor
  // the late failure may touch any part of the column.
  EXPECT_EQ(col(ColumnID::names), filled);

  // A failure counts as the column's one answer for the generation, so rows that come after it are
  // dropped.
  model_->handleAnswer(ColumnID::contents, std::unexpected(SearchFailure{"failure"}), g);
  model_->handleAnswer(ColumnID::contents, answer({hit("/after-failure")}), g);
  EXPECT_TRUE(col(ColumnID::contents).items.empty());
}

TEST_F(SearchModelTest, TheFirstColumnThatBringsRowsIsSelectedUnlessTheUserMoved) {
  backend_->names = hits("names", 2);
  backend_->contents = hits("contents", 2);
  model_->setQuery("a");  // no applications
  EXPECT_FALSE(model_->selection());
  runSearches();
  // Both columns bring two rows, and names is delivered first. The contents answer that follows
  // must not take the selection over.
  EXPECT_EQ(model_->selection(), (Selection{ColumnID::names, 0, "/names/0"}));

  backend_->apps = hits("apps", 1);
  model_->setQuery("ab");
  EXPECT_EQ(model_->selection(), (Selection{ColumnID::apps, 0, "/apps/0"}));  // at once
  runSearches();
  // The rows of names and contents arrive after the application was selected, and leave that
  // selection alone.
  EXPECT_EQ(model_->selection(), (Selection{ColumnID::apps, 0, "/apps/0"}));

  // An arrow key, or a click, before the answers arrive: nothing is chosen
  // for the user. (The columns start empty, so the arrow finds no row.)
  backend_->apps = nullptr;
  // The two moves differ in kind: the first is an arrow key that has no row to go to, the second
  // sets the flag directly. Either one must hold back the automatic selection.
  for (const auto& user_moves : std::vector<std::function<void()>>{
           [&] { model_->moveRow(1); },
           [&] { model_->setUserHasNavigated(true); }}) {
    // Empties the columns left by the previous round, so that no old row is there for moveRow to
    // select.
    model_->setQuery("");
    model_->setQuery("abc");
    user_moves();
    runSearches();
    EXPECT_FALSE(model_->selection());
    EXPECT_TRUE(model_->userHasNavigated());
  }
}

// An application installed while its name stays typed: the applications
// column is searched again at once, within the same generation; the other
// columns, the suggestion and the engine's generation stay as they were.
TEST_F(SearchModelTest, ACatalogueChangeSearchesTheApplicationsAgain) {
  std::vector<std::string> installed;
  // The script reads `installed` by reference at each search, so changing the list between two
  // calls plays the part of installing or removing an application.
  backend_->apps = [&](const std::string&, uint64_t) {
    std::vector<SearchHit> results;
    for (const auto& path : installed) results.push_back(hit(path, "prefix"));
    return SearchOutcome(answer(results));
  };
  backend_->names = hits("names", 2);
  backend_->contents = [](const std::string&, uint64_t) {
    SearchAnswer a = answer({hit("/c/x")});
    a.suggestion = "word";
    return SearchOutcome(a);
  };
  model_->setQuery(" tool ");
  runSearches();
  // With nothing installed yet the names column wins the selection, which sets up the check that a
  // new application does not take it away.
  ASSERT_EQ(model_->selection(), (Selection{ColumnID::names, 0, "/names/0"}));
  const ColumnState names = col(ColumnID::names), contents = col(ColumnID::contents);
  const size_t searched = backend_->calls.size();

  installed = {"/apps/tool.desktop"};
  model_->catalogueChanged();
  EXPECT_EQ(paths(col(ColumnID::apps)), std::vector<std::string>{"/apps/tool.desktop"});
  // Exactly one more call, made without running any executor. It uses the trimmed text "tool", not
  // the " tool " that was typed.
  EXPECT_EQ(backend_->calls.size(), searched + 1);
  EXPECT_EQ(backend_->calls.back(), (FakeSearchBackend::Call{Search::kApps, "tool", 50, 0}));
  EXPECT_EQ(model_->generation(), 1u);
  EXPECT_EQ(backend_->begun, std::vector<uint64_t>{1});
  EXPECT_EQ(col(ColumnID::names), names);
  EXPECT_EQ(col(ColumnID::contents), contents);
  EXPECT_EQ(model_->suggestion(), "word");
  EXPECT_EQ(model_->selection(), (Selection{ColumnID::names, 0, "/names/0"})) << "a selection elsewhere stays";

  // A selection made for the user is the first application's; one the user
  // made follows its application; one that went leaves nothing selected.
  struct Case {
    // Whether the user moves one row down before the catalogue changes.
    bool navigated;
    // The installed applications while the text is typed, and after the catalogue change.
    std::vector<std::string> before, after;
    std::optional<Selection> selected;
  };
  // In the first case the automatic selection passes from b to a, the new first row. In the second
  // the only application goes and the selection falls to the first name. In the third the user is
  // on b in row 1, and a new application ahead of it moves b to row 2. In the fourth b goes, and
  // the user's choice is not replaced.
  const Case cases[] = {
      {false, {"/apps/b"}, {"/apps/a", "/apps/b"}, Selection{ColumnID::apps, 0, "/apps/a"}},
      {false, {"/apps/b"}, {}, Selection{ColumnID::names, 0, "/names/0"}},
      {true, {"/apps/a", "/apps/b"}, {"/apps/0", "/apps/a", "/apps/b"}, Selection{ColumnID::apps, 2, "/apps/b"}},
      {true, {"/apps/a", "/apps/b"}, {"/apps/a"}, std::nullopt},
  };
  for (const auto& c : cases) {
    installed = c.before;
    // Clearing the text first makes "app" a change in each round; repeated directly, it would be
    // ignored.
    model_->setQuery("");
    model_->setQuery("app");
    runSearches();
    // The automatic selection is on row 0, so one step down reaches "/apps/b" in row 1.
    if (c.navigated) model_->moveRow(1);
    installed = c.after;
    model_->catalogueChanged();
    EXPECT_EQ(paths(col(ColumnID::apps)), c.after);
    EXPECT_EQ(model_->selection(), c.selected) << c.navigated << " " << c.after.size();
  }

  // Nothing typed: nothing to search again.
  model_->setQuery(" ");
  // Counted after the blank query, so that the catalogue change alone could raise it. With no text
  // there is no application search, even though applications are still installed.
  const size_t idle = backend_->calls.size();
  model_->catalogueChanged();
  EXPECT_EQ(backend_->calls.size(), idle);
  EXPECT_TRUE(col(ColumnID::apps).items.empty());
}

TEST_F(SearchModelTest, CollapsedSurvivesQueriesAnswersAndErrors) {
  model_->setCollapsed(ColumnID::names, true);
  model_->setCollapsed(ColumnID::contents, true);
  backend_->names = hits("names", 2);
  backend_->contents = [](const std::string&, uint64_t) {
    return SearchOutcome(std::unexpected(SearchFailure{"failure"}));
  };
  // The four texts take the columns through an answer, a failure and two ways of being emptied.
  // The collapsed flag belongs to the view and must outlast them all; apps, never collapsed, shows
  // that the flag is kept per column.
  for (const char* text : {"a", "", "ab", " "}) {
    model_->setQuery(text);
    runSearches();
    EXPECT_TRUE(col(ColumnID::names).collapsed) << text;
    EXPECT_TRUE(col(ColumnID::contents).collapsed) << text;
    EXPECT_FALSE(col(ColumnID::apps).collapsed) << text;
  }
  // The automatic selection does not look at the flag.
  model_->setQuery("abc");
  runSearches();
  EXPECT_EQ(model_->selection(), (Selection{ColumnID::names, 0, "/names/0"}));
}

TEST_F(SearchModelTest, ItemsCarryTheirColumnPositionAndPathAsId) {
  backend_->contents = [](const std::string&, uint64_t) {
    // Five hits with the same path, so their ids can differ only by position.
    std::vector<SearchHit> results(5, hit("/tmp/x.pdf"));
    // The control characters mark the word within the excerpt and must pass through unchanged. A
    // hex escape swallows following hex digits, so "\x02" can stand directly before "word" but not
    // before a word starting with a to f.
    results[4].excerpt = "a \x02word\x03";
    results[4].size = 10;
    results[4].mtime = 1.5e9;
    return SearchOutcome(answer(results));
  };
  model_->setQuery("word");
  runSearches();
  const auto& items = col(ColumnID::contents).items;
  ASSERT_EQ(items.size(), 5u);
  // The id is the column's number, the position and the path joined by "#". The fifth hit in
  // contents, column 2, therefore gets "2#4#/tmp/x.pdf".
  EXPECT_EQ(items[0].id, "2#0#/tmp/x.pdf");
  EXPECT_EQ(items[4].id, "2#4#/tmp/x.pdf");
  EXPECT_EQ(items[4].column, ColumnID::contents);
  EXPECT_EQ(items[4].name, "x.pdf");
  EXPECT_EQ(items[4].excerpt, "a \x02word\x03");
  EXPECT_EQ(items[4].size, 10);
  EXPECT_EQ(items[4].mtime, 1.5e9);
}

TEST_F(SearchModelTest, AnswersForAModelThatIsGoneDoNothing) {
  backend_->names = hits("names", 1);
  model_->setQuery("a");
  names_.runUntilIdle();  // an answer on its way to the main thread
  // At this point the name answer waits on the main executor and the content search still waits
  // for its delay, so the model goes with both kinds of work outstanding.
  model_.reset();
  runSearches();  // the name answer is delivered to no model
  EXPECT_EQ(backend_->callsOf(Search::kContent).size(), 0u);  // went with the model
}

TEST_F(SearchModelTest, AModelWithoutAnEngineSearchesNothing) {
  // Shares the fixture's executors. The fixture's own model is never queried in this test, so
  // nothing it started can be counted below.
  SearchModel bare(nullptr, SearchExecutors{main_, names_, contents_}, workspace_, clipboard_);
  bare.setQuery("a");
  runSearches();
  // The generation still advances without a backend; just the searching is left out.
  EXPECT_EQ(bare.generation(), 1u);
  EXPECT_EQ(main_.queued() + names_.queued() + contents_.delayed(), 0u);
}

// The views repaint a column only when its own state changed.
TEST_F(SearchModelTest, TheQtAdapterSignalsEachChangeOnce) {
  // Built before the first query, so the spies below see each signal from the initial empty state
  // on.
  SearchModelObject object(*model_);
  QSignalSpy query(&object, &SearchModelObject::queryChanged);
  QSignalSpy columns(&object, &SearchModelObject::columnChanged);
  QSignalSpy selection(&object, &SearchModelObject::selectionChanged);
  QSignalSpy loading(&object, &SearchModelObject::loadingChanged);
  backend_->names = hits("names", 1);

  object.setQuery("a");
  // The repeated text is no change, so it must add no signal of any kind to the counts below.
  object.setQuery("a");
  EXPECT_EQ(query.count(), 1);
  // The names and contents columns start loading; the apps column, unchanged
  // (empty before and after), says nothing.
  ASSERT_EQ(columns.count(), 2);
  EXPECT_EQ(columns.at(0).at(0).value<ColumnID>(), ColumnID::names);
  EXPECT_EQ(columns.at(1).at(0).value<ColumnID>(), ColumnID::contents);
  // Two columns start to load, but the signal is about the model as a whole and comes once.
  EXPECT_EQ(loading.count(), 1);
  columns.clear();

  // Only the name search is run and delivered here; the content search still waits for its delay,
  // which keeps the two columns' signals apart.
  names_.runUntilIdle();
  main_.runUntilIdle();
  ASSERT_EQ(columns.count(), 1);
  EXPECT_EQ(columns.at(0).at(0).value<ColumnID>(), ColumnID::names);
  EXPECT_EQ(selection.count(), 1);
  EXPECT_EQ(loading.count(), 1);  // contents still loads

  contents_.advance(kContentDelay);
  main_.runUntilIdle();
  // One signal from the names answer and one from contents, counted since the clear. The contents
  // column changes although it stays empty, because its loading ends.
  EXPECT_EQ(columns.count(), 2);
  // The second loading signal comes when the last column has answered, and carries false.
  EXPECT_EQ(loading.count(), 2);
  EXPECT_FALSE(loading.last().at(0).toBool());
}

}  // namespace
}  // namespace ferrow::app
