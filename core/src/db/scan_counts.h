// Pieces shared by walks, full scans, change batches and the search filters:
// the counters a scan answers with, the range that addresses a folder and
// everything below it in `dirs`, the pruning of unused directory rows, and the
// test for paths on removable volumes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "db/sqlite.h"
#include "util/result.h"

namespace ferrow::db {

// Counters of one full scan or change batch; all start at 0.
struct ScanCounts {
  uint64_t files = 0;     // entries found that are not directories
  uint64_t dirs = 0;      // directories found
  uint64_t removed = 0;   // files rows deleted
  uint64_t renamed = 0;   // upserts that recognised a moved entry
  uint64_t upserted = 0;  // upserts that changed or inserted a row
  uint64_t errors = 0;    // folder failures the walker counted
  bool cancelled = false;
  double ms = 0;  // elapsed milliseconds, not rounded

  bool operator==(const ScanCounts&) const = default;
};

// The eight keys: the six counters as integers, `cancelled`, `ms`.
// Found by argument-dependent lookup: `nlohmann::json j = counts;`.
void to_json(nlohmann::json& out, const ScanCounts& counts);

// A path P and everything below it are the dirs rows whose path is P or lies
// strictly between lower and upper (P without trailing "/", then "/" or "0").
struct SubtreeBounds {
  std::string lower;
  std::string upper;
};
SubtreeBounds subtree_bounds(std::string_view path);

// The subtree test over dirs.path, bound with ?1 = P, ?2 = lower, ?3 = upper.
inline constexpr std::string_view kSubtreeSql = "(path = ?1 OR (path > ?2 AND path < ?3))";
// A fixed statement template with every "{}" replaced by kSubtreeSql.
std::string with_subtree(std::string_view sql_template);

// Binds parameters 1 to 3 of a statement holding the subtree test.
Status bind_subtree(Stmt& stmt, std::string_view path);

// Deletes the dirs rows of the path's subtree that no files row uses.
// Returns how many went.
Result<int64_t> prune_dirs(Connection& conn, std::string_view path);

// The path lies on a removable or external volume: it begins with
// "/Volumes/", "/media/" or "/run/media/".
bool is_external_path(std::string_view path);

}  // namespace ferrow::db
