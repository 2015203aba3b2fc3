// The query's filters as SQL conditions with bound values, shared by the name
// and content searches, and the escaping of text placed in LIKE patterns.
//
// User text never becomes SQL text: every clause is a fixed fragment and the
// values it needs are appended to the caller's list, one per "?" in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/sqlite.h"
#include "platform/clock.h"
#include "query.h"
#include "util/result.h"

namespace ferrow::db {

using SqlValue = std::variant<int64_t, std::string>;
using SqlValues = std::vector<SqlValue>;

// Binds values to parameters first, first + 1, ... in order.
Status bind_values(Stmt& stmt, const SqlValues& values, int first = 1);

// The clauses that apply, each beginning with " AND ", in the order folders
// only, extensions, size, modified within, folder; their values are appended
// to values in the same order. Files are `f`; the folder clauses also name
// `d` (dirs joined on d.id = f.dir), so a caller whose statement has no `d`
// joins it when the text contains "d.path". With skip_relative_folder a
// folder that is not absolute adds nothing (the caller tests it itself).
// names_only adds nothing. The clock gives "now" for modified within.
std::string filter_sql(const query::Filters& filters, SqlValues& values, bool skip_relative_folder,
                       const platform::Clock& clock = platform::real_clock());

// A folder filter after every trailing "/" is removed and "~" expanded.
std::string expanded_folder(std::string_view folder);
// For a folder filter that is not absolute: "/", the expanded folder
// lower-cased (full mapping), "/"; a directory path with "/" appended that
// contains it holds the folder as whole components. nullopt for an absolute
// folder.
std::optional<std::string> relative_folder_needle(std::string_view folder);
// The directory path with "/" appended contains needle (from
// relative_folder_needle) once the path's ASCII capitals are lower-cased.
bool holds_relative_folder(std::string_view dir_path, std::string_view needle);
// Adds the SQL functions folder_holds(path, needle) and in_id_set(set, id)
// (folder_set.h) to the connection. folder_holds is 1 when
// holds_relative_folder holds for a path that is valid text, or for the
// empty path in place of one that is not; else 2 when the path's bytes hold
// the folder as the SQL clause reads them; else 0. Lets a statement keep
// only the directories of a relative folder, instead of handing every
// directory row out of SQLite.
Status add_sql_functions(Connection& conn);

// The ids as a JSON array, bound as one value that json_each lists.
std::string json_int_list(const std::vector<int64_t>& ids);

// A backslash before each "%", "_" and backslash, for LIKE ... ESCAPE '\'.
std::string like_escape(std::string_view text);

}  // namespace ferrow::db
