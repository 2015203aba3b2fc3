// Texts the launcher composes at run time: the footer's status line, a row's
// folder line, a column's count and menu entries named from outside. Pure
// functions of their inputs.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/launcher/search_types.h"

namespace ferrow::app {

// The line below for a started indexer with no notice and no failed search.
QString statusLine(const std::string& query, bool any_loading, bool paused_by_user, int64_t pending_content,
                   const QLocale& locale = QLocale(), std::optional<IndexFault> fault = std::nullopt);

// What a column says of a failed search in place of "No results": that the
// index is damaged, or that the search failed and the engine's message.
QString failureText(const SearchFailure& failure);

// What the footer's status line is made of.
struct LauncherStatus {
  std::string query{};
  bool anyLoading = false;
  bool pausedByUser = false;
  int64_t pendingContent = 0;
  // False until the indexer starts, which it does once the welcome is
  // finished: until then nothing is indexed and no search is complete.
  bool indexingStarted = true;
  std::optional<Notice> notice{};  // the outcome of the last action
  bool searchFailed = false;       // a column's search failed; the column says why
  std::optional<IndexFault> fault{};  // the index's storage trouble
};
// At most two parts, joined "  ·  ". First what the user did or searched:
// the notice, else for a query that is not blank once indexing has started
// "Searching…" while a column loads, then "Search complete" unless a search
// failed. Then the index: its storage trouble (indexFaultBrief), else before
// indexing starts "Indexing starts when the welcome is finished", else
// "Indexing paused", else the pending count (in `locale`'s digits) when
// files wait. Empty with no part.
QString statusLine(const LauncherStatus& status, const QLocale& locale = QLocale());

// A notice as the status line says it: "Path copied", "“a.txt” is no
// longer there", "“Editor” is no longer installed".
QString noticeText(const Notice& notice);

// The folder of `path` (its last component removed; "/" for an item directly
// under the root), with `home` abbreviated to "~" when the folder is the home
// folder or lies inside it.
QString folderLine(const std::string& path, const std::string& home);

// A column's count: a plain decimal integer in every locale.
QString countText(int64_t total);

// A text from outside (an application's name) as a menu entry shows it: `&`
// would mark a mnemonic and a tab start the shortcut column.
QString menuTitle(const std::string& outside_text);

}  // namespace ferrow::app
