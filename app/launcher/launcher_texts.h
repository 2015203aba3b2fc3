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

// Joins the parts "  ·  ": "Searching…" or "Search complete" for a query
// that is not blank, then the index's storage trouble (indexFaultBrief),
// else "Indexing paused", else the pending count (in `locale`'s digits)
// when files wait. Empty with no part.
QString statusLine(const std::string& query, bool any_loading, bool paused_by_user, int64_t pending_content,
                   const QLocale& locale = QLocale(), std::optional<IndexFault> fault = std::nullopt);

// What a column says of a failed search in place of "No results": that the
// index is damaged, or that the search failed and the engine's message.
QString failureText(const SearchFailure& failure);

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
