// Bringing the index in line with the file system: the full scan of every
// root, the change batch of paths the app reports, and the removal of a path
// with everything below it.
//
// The scan and the batch run on the writer connection for their whole run and
// take no lock: the caller holds the engine's writer lock and passes a copy of
// the rules. Work is committed in batches as it goes; a database failure ends
// the run with that error and keeps what was committed.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/event.h"
#include "db/scan_counts.h"
#include "db/sqlite.h"
#include "db/walker.h"
#include "exclude.h"
#include "util/result.h"

namespace ferrow::db {

struct ScanReport {
  ScanCounts counts;
  // Texts for the engine's recent errors: at most 50 about folders, plus one
  // per drive that stopped answering and, for a full scan, one per root kept
  // as indexed.
  std::vector<std::string> messages;
};

// Walks every root and deletes what was not found, except below roots that
// were not reachable or not read to the end. A root that does not exist
// (ENOENT, ENOTDIR) is no longer there to read: its rows go. A root on an
// offline volume counts as not reachable: the empty folder an unplugged
// drive leaves behind must not empty its part of the index. A root that is a
// link to a folder is read under its own path (root_status, db/walker.h); of
// roots naming one folder the first configured is read, and what was stored
// under the others goes. cancel may be raised from any thread; a cancelled
// scan keeps what it did and deletes nothing more.
Result<ScanReport> scan_roots(Connection& conn, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                              uint32_t cpu_target_percent, Io io = {},
                              const std::vector<std::string>& offline_volumes = {});

// Re-reads the changed paths that lie in the roots and removes those that are
// gone. Event paths that are not absolute or not in normal form, that lie
// on an offline volume, or below a root naming the folder of an earlier
// root, are ignored. An event naming an unchanged entry whose text could not
// be read (skipped or failed) makes it pending again: a change of its
// permissions leaves its size and time alone.
Result<ScanReport> apply_events(Connection& conn, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                                uint32_t cpu_target_percent, const std::vector<Event>& events, Io io = {},
                                const std::vector<std::string>& offline_volumes = {});

// Deletes the path's own files row and every row below it, with their
// directory rows. Returns the files rows deleted.
Result<int64_t> remove_subtree(Connection& conn, std::string_view path);

// The generation of a full scan or change batch: the current second, or one
// more than the last generation any of them used, whichever is larger. Stored
// under scan_gen before it is used, so generations never repeat.
Result<int64_t> next_generation(Connection& conn, const platform::Clock& clock);

}  // namespace ferrow::db
