/*
 * Runs one query through three searches and keeps the rows, selection and notice that result.
 * setQuery begins a generation, searches applications at once on the calling thread and posts the
 * name and content searches to their executors; the outcomes return through the main executor to
 * handleAnswer, which drops those of an older generation. The generation number is kept twice:
 * generation_ for the model's own checks, and gen_box_ for the background tasks. Callbacks that
 * may outlast the model hold a weak reference to self_. Opening an item first checks that it is
 * present, then ends in launch or dropGone.
 */
#include "app/launcher/search_model.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "util/unicode.h"

namespace ferrow::app {
namespace {

// The id joins column, position and path: the first hit for /tmp/a in the column with raw value 1
// gets "1#0#/tmp/a". The column and position keep ids distinct when one path is listed more than
// once.
ResultItem make_item(ColumnID column, size_t position, const SearchHit& hit) {
  return ResultItem{hit, std::to_string(raw(column)) + "#" + std::to_string(position) + "#" + hit.path, column};
}

bool navigable(const ColumnState& state) { return !state.items.empty() && !state.collapsed; }

}  // namespace

// Cuts at character boundaries, from the first character that is not white space to the end of the
// last. For "  ab " begin becomes 2 and end 4, which gives "ab". Text of white space alone leaves
// begin at the size and end at 0, and so gives an empty string.
std::string trim_query(std::string_view text) {
  size_t begin = text.size();
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = unicode::next_char_lossy(text, i);
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) continue;
    begin = std::min(begin, at);
    end = i;
  }
  return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

SearchModel::SearchModel(std::shared_ptr<SearchBackend> backend, SearchExecutors executors, Workspace& workspace,
                         Clipboard& clipboard)
    : backend_(std::move(backend)), executors_(executors), workspace_(workspace), clipboard_(clipboard) {}

SearchModel::~SearchModel() {
  self_.reset();  // answers still on their way now find no model
  pending_content_.cancel();
}

Subscription SearchModel::observeQuery(std::function<void(const std::string&)> f) {
  return query_.observe(std::move(f));
}
Subscription SearchModel::observeColumn(ColumnID c, std::function<void(const ColumnState&)> f) {
  return columns_[raw(c)].observe(std::move(f));
}
Subscription SearchModel::observeSelection(std::function<void(const std::optional<Selection>&)> f) {
  return selection_.observe(std::move(f));
}
Subscription SearchModel::observeSuggestion(std::function<void(const std::optional<std::string>&)> f) {
  return suggestion_.observe(std::move(f));
}
Subscription SearchModel::observeFocusToken(std::function<void(const int64_t&)> f) {
  return focus_token_.observe(std::move(f));
}
Subscription SearchModel::observeLoading(std::function<void(const bool&)> f) {
  return any_loading_.observe(std::move(f));
}
Subscription SearchModel::observeNotice(std::function<void(const std::optional<Notice>&)> f) {
  return notice_.observe(std::move(f));
}

void SearchModel::setQuery(std::string text) {
  // The text is stored as typed; trimming happens only for the searches.
  if (query_.set(std::move(text))) queryDidChange();
}

// Column states are written through here, so that the overall loading flag is recomputed from all
// columns on each change.
void SearchModel::setColumn(ColumnID column, ColumnState state) {
  columns_[raw(column)].set(std::move(state));
  any_loading_.set(std::ranges::any_of(columns_, [](const auto& c) { return c.get().isLoading; }));
}

void SearchModel::setCollapsed(ColumnID c, bool collapsed) {
  ColumnState state = column(c);
  state.collapsed = collapsed;
  setColumn(c, std::move(state));
}

// Makes older work stale before new work starts. Raising the number from 4 to 5 makes a queued
// task of generation 4 return without searching, and beginQuery tells the backend about those
// already running. Clearing arrived_ and user_has_navigated_ lets the new answers fill the columns
// and choose a selection again.
uint64_t SearchModel::beginGeneration(const std::string& trimmed) {
  const uint64_t g = ++generation_;
  gen_box_->store(g);
  pending_content_.cancel();
  if (backend_) backend_->beginQuery(g);
  user_has_navigated_ = false;
  selection_.set(std::nullopt);
  suggestion_.set(std::nullopt);
  notice_.set(std::nullopt);
  arrived_.clear();
  for (ColumnID c : kAllColumns) {
    ColumnState state = column(c);
    // Applications are answered within queryDidChange itself, so that column never waits.
    state.isLoading = !trimmed.empty() && c != ColumnID::apps;
    // With a query, the previous rows stay until the new answer replaces them; only an empty query
    // clears them here.
    if (trimmed.empty()) {
      state.items.clear();
      state.total = 0;
      state.ms = 0;
      state.failure.reset();
    }
    setColumn(c, std::move(state));
  }
  return g;
}

void SearchModel::queryDidChange() {
  const std::string trimmed = trim_query(query());
  // An empty query begins a generation too, which is what stops the searches of the text before
  // it.
  const uint64_t g = beginGeneration(trimmed);
  if (trimmed.empty() || !backend_) return;
  // Handled before the other searches are posted, so application rows get the first chance at the
  // automatic selection.
  handleAnswer(ColumnID::apps, backend_->searchApps(trimmed, kAppsLimit), g);
  startSearch(ColumnID::names, g, trimmed);
  startSearch(ColumnID::contents, g, trimmed);
}

// One background search: skipped when a newer generation has begun by the
// time it runs; its outcome goes back through the main executor.
void SearchModel::startSearch(ColumnID column, uint64_t generation, const std::string& text) {
  // The task does not capture the model itself: it shares the box and the backend, which therefore
  // stay alive while it runs. The main executor is a plain pointer and has to remain valid until
  // the task has posted its outcome.
  Task task = [column, generation, text, box = gen_box_, backend = backend_, weak = std::weak_ptr(self_),
               main = &executors_.main] {
    // Saves a search that is already out of date; one that becomes so while running is caught by
    // the generation check in handleAnswer.
    if (box->load() != generation) return;
    SearchOutcome outcome = column == ColumnID::names
                                ? backend->searchNames(text, kNamesLimit, generation)
                                : backend->searchContent(text, kContentsLimit, generation);
    main->post([column, generation, weak, outcome = std::move(outcome)] {
      if (auto self = weak.lock()) (*self)->handleAnswer(column, outcome, generation);
    });
  };
  if (column == ColumnID::names) {
    executors_.names.post(std::move(task));
  } else {
    // The handle is kept so that beginGeneration can cancel a content search still waiting out its
    // delay, as happens when typing goes on.
    pending_content_ = executors_.contents.postAfter(kContentDelay, std::move(task));
  }
}

// The column as an outcome fills it: an error empties it and is kept with
// it, to be told rather than shown as an empty answer; collapsed kept.
ColumnState SearchModel::filled(ColumnID column, const SearchOutcome& outcome) const {
  ColumnState state = this->column(column);
  state.items.clear();
  state.total = 0;
  state.ms = 0;
  state.isLoading = false;
  state.failure.reset();
  if (!outcome) {
    state.failure = outcome.error();
  } else {
    for (size_t i = 0; i < outcome->results.size(); ++i) state.items.push_back(make_item(column, i, outcome->results[i]));
    // An answer without a total counts its rows: 20 results and no total give 20.
    state.total = outcome->total.value_or(static_cast<int64_t>(state.items.size()));
    state.ms = outcome->ms.value_or(0);
  }
  return state;
}

// The column update rule: the first answer or error of the current
// generation fills its column; cancelled answers change nothing. The index's
// storage trouble an error names goes to onIndexFault.
void SearchModel::handleAnswer(ColumnID column, const SearchOutcome& outcome, uint64_t generation) {
  if (generation != generation_) return;
  // Tested before arrived_ is touched, so a cancelled answer does not use up the column's one
  // place in this generation.
  if (outcome && outcome->cancelled) return;
  if (arrived_.contains(column)) return;
  arrived_.insert(column);
  ColumnState state = filled(column, outcome);
  if (column == ColumnID::contents) suggestion_.set(outcome ? outcome->suggestion : std::nullopt);
  const bool has_items = !state.items.empty();
  // The rows must be stored before select, which checks the row against the column and takes the
  // path from it. If names arrive first with rows, their row 0 is selected, and contents arriving
  // later leave it there.
  setColumn(column, std::move(state));
  if (outcome && has_items && !selection() && !user_has_navigated_) select(column, 0);
  if (!outcome && outcome.error().fault && onIndexFault) onIndexFault(*outcome.error().fault);
}

// Within the current generation: the applications column is searched again;
// the other columns, the suggestion and a selection in them stay.
void SearchModel::catalogueChanged() {
  const std::string trimmed = trim_query(query());
  if (trimmed.empty() || !backend_) return;
  // No new generation is begun, so name and content searches under way remain valid.
  setColumn(ColumnID::apps, filled(ColumnID::apps, backend_->searchApps(trimmed, kAppsLimit)));
  const auto& items = column(ColumnID::apps).items;
  std::optional<Selection> next = selection();
  if (next && next->column == ColumnID::apps) {
    // The user's choice follows its application; a selection made for the
    // user goes to the first row again, as for a new query.
    auto it = std::ranges::find(items, next->path, &ResultItem::path);
    // If the user had chosen an application that is gone, next stays empty and the loop below
    // stops at once, leaving nothing selected.
    next.reset();
    if (user_has_navigated_ && it != items.end()) {
      next = Selection{ColumnID::apps, static_cast<int>(it - items.begin()), it->path};
    }
  }
  // As when the answers arrived: the first column filled in this generation
  // that has rows (a column still loading shows the last query's).
  for (ColumnID c : kAllColumns) {
    if (next || user_has_navigated_) break;
    const auto& rows = column(c).items;
    // Applications were filled just above and need no entry in arrived_.
    if ((c == ColumnID::apps || arrived_.contains(c)) && !rows.empty()) next = Selection{c, 0, rows.front().path};
  }
  selection_.set(std::move(next));
}

// A row outside the column changes nothing. The path is stored beside the row so that the item can
// be found again after rows move.
void SearchModel::select(ColumnID c, int row) {
  const auto& items = column(c).items;
  if (row < 0 || row >= static_cast<int>(items.size())) return;
  if (selection_.set(Selection{c, row, items[static_cast<size_t>(row)].path})) notice_.set(std::nullopt);
}

std::optional<ResultItem> SearchModel::selectedItem() const {
  const auto& sel = selection();
  if (!sel) return std::nullopt;
  const auto& items = column(sel->column).items;
  // The row decides while it is in range; the path is searched for only when the column has become
  // too short, as with row 5 of a column that now has 3 rows.
  if (sel->row >= 0 && sel->row < static_cast<int>(items.size())) return items[static_cast<size_t>(sel->row)];
  for (const auto& item : items) {
    if (item.path == sel->path) return item;
  }
  return std::nullopt;
}

void SearchModel::moveRow(int delta) {
  // Set even when nothing can move: from here on, answers of this generation no longer select a
  // row by themselves.
  user_has_navigated_ = true;
  if (const auto& sel = selection()) {
    const int count = static_cast<int>(column(sel->column).items.size());
    // std::clamp needs its lower bound not to exceed the upper one, and an empty column would give
    // 0 and -1. Otherwise movement stops at the ends: with 4 rows, row 3 plus 1 stays 3.
    if (count == 0) return;
    select(sel->column, std::clamp(sel->row + delta, 0, count - 1));
    return;
  }
  // Without a selection the delta is ignored, and the first column that is expanded and has rows
  // gets its first row.
  for (ColumnID c : kAllColumns) {
    if (navigable(column(c))) {
      select(c, 0);
      return;
    }
  }
}

void SearchModel::moveColumn(int delta) {
  user_has_navigated_ = true;
  const auto sel = selection();
  if (!sel) {
    moveRow(1);
    return;
  }
  // A delta of zero would keep the loop below on the same column.
  if (delta == 0) return;
  // Steps over collapsed and empty columns and keeps the row where it can. From row 6 of column 0,
  // with column 1 collapsed and 4 rows in column 2, a delta of 1 selects row 3 of column 2. If no
  // column qualifies, the selection stays.
  for (int c = raw(sel->column) + delta; c >= 0 && c <= 2; c += delta) {
    const ColumnID target = *column_from_raw(c);
    const ColumnState& state = column(target);
    if (!navigable(state)) continue;
    select(target, std::min(sel->row, static_cast<int>(state.items.size()) - 1));
    return;
  }
}

void SearchModel::dismiss() {
  if (onDismiss) onDismiss();
}

void SearchModel::openSelected() {
  if (const auto item = selectedItem()) {
    open(*item);
    return;
  }
  // With nothing selected, only a first application of kind "exact" is opened.
  const auto& apps = column(ColumnID::apps).items;
  if (!apps.empty() && apps.front().kind == "exact") open(apps.front());
}

void SearchModel::open(const ResultItem& item) {
  // The answer comes through a callback, so the item is copied and the generation remembered. A
  // present item is launched even if the query has changed since; a missing one is dropped only
  // from the generation it was opened in.
  workspace_.checkPresent(item.path, [weak = std::weak_ptr(self_), item, generation = generation_](bool present) {
    auto self = weak.lock();
    if (!self) return;
    if (present) {
      (*self)->launch(item);
    } else if ((*self)->generation_ == generation) {
      (*self)->dropGone(item);
    }
  });
}

void SearchModel::launch(const ResultItem& item) {
  if (item.column == ColumnID::apps) {
    workspace_.openApplication(item.path);
  } else {
    workspace_.openPath(item.path);
  }
  dismiss();
}

// The rows of the path leave every column (a file may be listed by name and
// by contents). The selection stays on its item where it moved up, and on
// one of the rows dropped it goes to the row that takes its place.
void SearchModel::dropGone(const ResultItem& item) {
  // Copied before the rows change, since its row number refers to the old list.
  const std::optional<Selection> was = selection();
  for (ColumnID c : kAllColumns) {
    ColumnState state = column(c);
    const auto removed = std::erase_if(state.items, [&](const ResultItem& i) { return i.path == item.path; });
    if (removed == 0) continue;
    // A total may exceed the rows held, so it is lowered by the number removed: 120 less 1 gives
    // 119.
    state.total = std::max<int64_t>(0, state.total - static_cast<int64_t>(removed));
    setColumn(c, std::move(state));
  }
  // With rows A, B, C and A removed, a selection on C moves from row 2 to row 1. With B removed
  // and selected, row 1 now holds C; with C removed and selected, min(2, 1) falls back to B. A
  // column left empty clears the selection.
  if (was) {
    const auto& items = column(was->column).items;
    const auto kept = std::ranges::find(items, was->path, &ResultItem::path);
    const int count = static_cast<int>(items.size());
    if (kept != items.end()) {
      selection_.set(Selection{was->column, static_cast<int>(kept - items.begin()), was->path});
    } else if (count > 0) {
      select(was->column, std::min(was->row, count - 1));
    } else {
      selection_.set(std::nullopt);
    }
  }
  // Set last, because select above may clear the notice.
  notice_.set(Notice{item.column == ColumnID::apps ? Notice::Kind::kNoLongerInstalled : Notice::Kind::kNoLongerThere,
                     item.name});
}

// Goes straight to the workspace, without the presence check that open makes.
void SearchModel::openWith(const ResultItem& item, const AppChoice& app) {
  workspace_.openWith(item.path, app);
  dismiss();
}

void SearchModel::reveal(const ResultItem& item) {
  workspace_.reveal(item.path);
  dismiss();
}

void SearchModel::revealSelected() {
  // Without a selection nothing happens; the exact application that openSelected falls back to is
  // not used here.
  if (const auto item = selectedItem()) reveal(*item);
}

// Leaves the launcher open, unlike opening or revealing, so that the notice can be seen.
void SearchModel::copyPath(const ResultItem& item) {
  clipboard_.setText(QString::fromStdString(item.path));
  notice_.set(Notice{Notice::Kind::kPathCopied, item.name});
}

void SearchModel::copySelectedPath() {
  if (const auto item = selectedItem()) copyPath(*item);
}

}  // namespace ferrow::app
