// The launcher's model: the query text, the three result columns, the
// selected row and the did-you-mean suggestion, and the actions on results.
// Plain C++ that knows nothing of widgets; SearchModelObject (a thin QObject)
// turns its observers into Qt signals for the views.
//
// Every change of the query text begins one search generation: applications
// are searched at once on the main thread, file names at once on the names
// pool, file contents 150 ms later on the contents pool. Each answer is
// applied only while its generation is current, once per column; cancelled
// answers are dropped. There is no debounce.
//
// Threads: every member is main-thread only. Background work holds the
// generation mirror, its own copies of the text and generation, and a weak
// reference to the model; it hands its outcome to the main executor, which
// outlives the model, and never touches the model itself.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/launcher/search_backend.h"
#include "app/launcher/search_types.h"
#include "app/platform/clipboard.h"
#include "app/platform/executor.h"
#include "app/platform/published.h"
#include "app/platform/workspace.h"

namespace ferrow::app {

// Where the model's work runs. `main` must outlive every task the model
// posts; the pools must stop (and wait for their tasks) before `main` goes.
struct SearchExecutors {
  Executor& main;
  Executor& names;     // normal priority
  Executor& contents;  // low priority; its delays wait on a timer, not a pool thread
};

inline constexpr uint32_t kAppsLimit = 50;
inline constexpr uint32_t kNamesLimit = 200;
inline constexpr uint32_t kContentsLimit = 100;
inline constexpr std::chrono::milliseconds kContentDelay{150};

// The query without leading and trailing white space and line breaks
// (Unicode White_Space: U+00A0 and U+3000 count).
std::string trim_query(std::string_view text);

class SearchModel {
 public:
  // `backend` may be null: a model without an engine searches nothing.
  SearchModel(std::shared_ptr<SearchBackend> backend, SearchExecutors executors, Workspace& workspace,
              Clipboard& clipboard);
  ~SearchModel();
  SearchModel(const SearchModel&) = delete;
  SearchModel& operator=(const SearchModel&) = delete;

  // --- State ---------------------------------------------------------------
  const std::string& query() const { return query_.get(); }
  // A text that differs from the current one begins a generation; the same
  // text does nothing. The text is kept as written (untrimmed).
  void setQuery(std::string text);

  // Searches the current text again, as a new generation: the index that
  // answered it has changed under it (it was rebuilt).
  void searchAgain() { queryDidChange(); }

  const ColumnState& column(ColumnID c) const { return columns_[raw(c)].get(); }
  // Folds or unfolds a column (its header's button); nothing else changes it.
  void setCollapsed(ColumnID c, bool collapsed);
  const std::optional<Selection>& selection() const { return selection_.get(); }
  const std::optional<std::string>& suggestion() const { return suggestion_.get(); }
  // The search field takes the focus whenever this changes.
  int64_t focusToken() const { return focus_token_.get(); }
  void bumpFocusToken() { focus_token_.set(focus_token_.get() + 1); }
  // True when any column is loading.
  bool isAnyLoading() const { return any_loading_.get(); }
  // The outcome of the last action, until a new generation, another
  // selection or clearNotice().
  const std::optional<Notice>& notice() const { return notice_.get(); }
  void clearNotice() { notice_.set(std::nullopt); }
  uint64_t generation() const { return generation_; }
  // Set by keyboard navigation and by a click on a row (which sets it before
  // it selects); while set, arriving answers select nothing.
  bool userHasNavigated() const { return user_has_navigated_; }
  void setUserHasNavigated(bool navigated) { user_has_navigated_ = navigated; }

  // Observers run on the main thread after the value changed, and only then.
  [[nodiscard]] Subscription observeQuery(std::function<void(const std::string&)> f);
  [[nodiscard]] Subscription observeColumn(ColumnID c, std::function<void(const ColumnState&)> f);
  [[nodiscard]] Subscription observeSelection(std::function<void(const std::optional<Selection>&)> f);
  [[nodiscard]] Subscription observeSuggestion(std::function<void(const std::optional<std::string>&)> f);
  [[nodiscard]] Subscription observeFocusToken(std::function<void(const int64_t&)> f);
  [[nodiscard]] Subscription observeLoading(std::function<void(const bool&)> f);
  [[nodiscard]] Subscription observeNotice(std::function<void(const std::optional<Notice>&)> f);

  // --- Selection and navigation --------------------------------------------
  // Selects the row when it lies in the column's items; else nothing.
  void select(ColumnID column, int row);
  // The selected row's item; when the row no longer fits, the column's first
  // item with the selected path; else nothing.
  std::optional<ResultItem> selectedItem() const;
  // Up (-1) and down (+1) within the selected column, clamped; without a
  // selection, row 0 of the first column with items that is not collapsed.
  void moveRow(int delta);
  // Left (-1) and right (+1) to the next column with items that is not
  // collapsed, keeping the row where it fits; without a selection, moveRow(1).
  void moveColumn(int delta);

  // --- Actions --------------------------------------------------------------
  // Opens the selected item; without one, the first application when its
  // match is "exact"; else nothing.
  void openSelected();
  // Once the workspace has found the item still there: launches an
  // application of the apps column, opens anything else with its default
  // application, then onDismiss. An item no longer there leaves the panel
  // shown: its rows are dropped (from every column) and the notice says so,
  // unless a new generation has begun meanwhile.
  void open(const ResultItem& item);
  // Opens the item with `app`, one of Workspace::applicationsFor(). Then
  // onDismiss.
  void openWith(const ResultItem& item, const AppChoice& app);
  // Shows the item in the file manager, then onDismiss.
  void reveal(const ResultItem& item);
  void revealSelected();
  // Puts the item's path on the clipboard and says so in the notice; the
  // panel stays.
  void copyPath(const ResultItem& item);
  void copySelectedPath();

  // The answer path: applies one search's outcome to its column when
  // `generation` is current and the column has not been filled in it yet.
  // Background searches end here through the main executor.
  void handleAnswer(ColumnID column, const SearchOutcome& outcome, uint64_t generation);

  // The application catalogue changed: while a query is shown, its
  // applications column is searched again at once (an error empties it). The
  // other columns and the suggestion stay. A selection in another column
  // stays; one in the applications column follows its path when the user
  // chose it. Otherwise, unless the user navigated, the first row of the
  // first column answered in this generation with rows is selected, as when
  // the answers arrived.
  void catalogueChanged();

  // Installed by the launcher's controller: hides the panel after an action,
  // and toggles the preview for a path.
  std::function<void()> onDismiss;
  std::function<void(const std::string& path)> onQuickLook;
  // Installed by the launcher's controller: a search of the current
  // generation met storage trouble of the index (it tells the indexer).
  std::function<void(IndexFault fault)> onIndexFault;

 private:
  uint64_t beginGeneration(const std::string& trimmed);
  void queryDidChange();
  void startSearch(ColumnID column, uint64_t generation, const std::string& text);
  void setColumn(ColumnID column, ColumnState state);
  ColumnState filled(ColumnID column, const SearchOutcome& outcome) const;
  void dismiss();
  void launch(const ResultItem& item);
  void dropGone(const ResultItem& item);

  std::shared_ptr<SearchBackend> backend_;
  SearchExecutors executors_;
  Workspace& workspace_;
  Clipboard& clipboard_;

  Published<std::string> query_;
  std::array<Published<ColumnState>, 3> columns_;
  Published<std::optional<Selection>> selection_;
  Published<std::optional<std::string>> suggestion_;
  Published<int64_t> focus_token_;
  Published<bool> any_loading_;
  Published<std::optional<Notice>> notice_;
  bool user_has_navigated_ = false;
  uint64_t generation_ = 0;
  std::set<ColumnID> arrived_;
  DelayedTask pending_content_;

  // Generation mirror for background work: written here, read on the pools.
  std::shared_ptr<std::atomic<uint64_t>> gen_box_ = std::make_shared<std::atomic<uint64_t>>(0);
  // What background work holds weakly; reset first when the model goes.
  std::shared_ptr<SearchModel*> self_ = std::make_shared<SearchModel*>(this);
};

}  // namespace ferrow::app
