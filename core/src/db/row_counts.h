// The row counts of `files` that the statistics report: entries that are
// folders and that are not, and entries by content state.
//
// Counting the table took most of a second at a million entries, and the
// statistics are asked for every two seconds while a window shows them. So
// the counts are kept in the table `file_counts`, one row per (is_dir,
// content_state) pair, by triggers on `files`: every statement that inserts,
// deletes or changes the kind or state of an entry adjusts them in its own
// transaction, whatever writes it (this build, an older one, a hand-typed
// statement), and a rollback or a crash undoes both alike. Reading them costs
// a few rows.
//
// No lock is taken here; the writer runs keep_row_counts under the engine's
// writer lock, any connection may read.
#pragma once

#include <cstdint>

#include "db/sqlite.h"
#include "util/result.h"

namespace ferrow::db {

struct Counts {
  int64_t files = 0;  // rows that are not directories
  int64_t dirs = 0;
  int64_t pending = 0;
  int64_t indexed = 0;
  int64_t errors = 0;
  int64_t cloud_only = 0;
  int64_t too_large = 0;

  bool operator==(const Counts&) const = default;
};

// Creates the counts table and its triggers, filled from the table, when any
// of them is missing: a new index, an index written before the counts were
// kept, or one whose `files` table was dropped and made again. All in one
// transaction, so an interrupted run leaves them missing, to be made at the
// next opening. Does nothing when all are there.
Status keep_row_counts(Connection& conn);

// The kept counts (zeros when `files` has no row).
Result<Counts> counts(Connection& conn);

// The same figures counted from `files` itself: a read of the whole table.
Result<Counts> count_rows(Connection& conn);

}  // namespace ferrow::db
