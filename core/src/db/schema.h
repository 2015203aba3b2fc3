// The index database: how a connection is opened and tuned, the schema at
// version 3 and the migration of older files, the meta table, the directory
// lookup, the first content state of an entry and the scan clock.
//
// Nothing here takes a lock, and only migrate starts a transaction (for the
// kept row counts); callers hold the engine's locks. A connection is used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/row_counts.h"
#include "db/sqlite.h"
#include "util/result.h"

namespace ferrow::db {

inline constexpr int64_t kSchemaVersion = 3;

// Content states of files.content_state.
enum ContentState : int64_t {
  kPending = 0,
  kIndexed = 1,
  kSkipped = 2,
  kError = 3,
  kCloudOnly = 4,
  kTooLarge = 5,
};

// Meta keys.
inline constexpr std::string_view kMetaSchemaVersion = "schema_version";
inline constexpr std::string_view kMetaConfig = "config";
inline constexpr std::string_view kMetaScanGen = "scan_gen";
inline constexpr std::string_view kMetaLastFullScan = "last_full_scan";
inline constexpr std::string_view kMetaEventsLastId = "fsevents_last_id";
inline constexpr std::string_view kMetaLastScanComplete = "last_scan_complete";

// Opens (creating when missing) the database read-write, URI names allowed,
// without SQLite's per-connection mutex; 5 s busy timeout, 16 cached
// statements, write-ahead log, synchronous NORMAL, in-memory temporaries and
// a 16,000 KiB page cache. Refuses a SQLite older than 3.43.
Result<Connection> open(const std::string& path);

// Brings the schema to version 3: creates a new index, leaves a current one
// alone, and empties an older one while keeping its configuration. Adds the
// lookup indexes (below) to one that holds rows but lacks them, and the kept
// row counts (row_counts.h) to one that lacks them. Safe to run again after
// a partial failure.
Status migrate(Connection& conn);

// The lookup indexes: files_name and files_ino from the creation batch and
// the two search indexes added after it. All four are in an order unrelated
// to the order a walk inserts rows in (name, inode number, time), so keeping
// them current costs a page write per new row at each commit: a first scan
// of a million entries took three times as long as one that builds them
// afterwards from the finished table. So a full scan into an empty index
// drops them (and looks for no moved entries, which files_ino finds), and
// every full scan ends by building whichever are missing, also when it was
// cancelled or failed (as does migrate, for an index holding rows). Name
// searches state the order of every capped read, so they answer the same
// without them, only slower.
Status add_lookup_indexes(Connection& conn);
// Drops them when `files` has no row (true); else does nothing (false).
Result<bool> drop_lookup_indexes_when_empty(Connection& conn);

// The pending files in time order (files_pending_recent), from which a content
// batch takes the newest few; files_pending gave them all to be sorted, which
// at half a million pending files took longer than a batch's time budget. In
// an order unrelated to a walk's like the lookup indexes, and dropped with
// them: content batches build it when it is missing (a no-op of microseconds
// otherwise), which keeps its cost out of the first scan.
Status add_queue_index(Connection& conn);

// Whether the file passes SQLite's quick check of its structure. Reads the
// whole file: for where a fault was met, never on the way of every call.
Result<bool> quick_check(Connection& conn);

// The text of the creation and drop batches.
std::string_view creation_batch();
std::string_view drop_batch();

Result<std::optional<std::string>> meta_get(Connection& conn, std::string_view key);
Status meta_set(Connection& conn, std::string_view key, std::string_view value);

// dirs.id of a directory path (compared byte for byte), through the
// connection's statement cache.
Result<std::optional<int64_t>> dir_id(Connection& conn, std::string_view path);

// 0 (pending) for entries whose text can be extracted, else 2 (skipped).
ContentState initial_content_state(std::string_view name, bool is_dir);

// Whole seconds since 1970 by the system clock; 0 before 1970.
int64_t now_secs();

// Reads a signed 64-bit decimal: optional "+" or "-", then at least one
// digit, nothing else, no overflow.
std::optional<int64_t> parse_i64(std::string_view text);

}  // namespace ferrow::db
