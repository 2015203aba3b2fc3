/*
 * Keeps the number of `files` rows for each pair of kind and content state in a side table, and
 * sums such groups into the reported figures. The table must have been made by keep_row_counts
 * before counts can read it, while count_rows needs only `files`. Both hand the same three columns
 * to one summing function, so their results can be compared.
 */
#include "db/row_counts.h"

#include <string_view>

#include "db/schema.h"

namespace ferrow::db {

namespace {

// Keyed like the grouping of count_rows, so the kept rows sum the same way
// whatever values the two columns hold. A pair's row stays at 0 when its last
// entry goes.
constexpr std::string_view kCountsTable =
    "CREATE TABLE file_counts(\n"
    "  is_dir INTEGER NOT NULL,\n"
    "  content_state INTEGER NOT NULL,\n"
    "  n INTEGER NOT NULL,\n"
    "  PRIMARY KEY(is_dir, content_state)\n"
    ") WITHOUT ROWID;\n";

// Covers the rows that were in `files` before the triggers existed; from then on the triggers
// apply only differences. With `files` empty the grouping yields nothing and the table starts
// empty.
constexpr std::string_view kFillCounts =
    "INSERT INTO file_counts(is_dir, content_state, n)\n"
    "  SELECT is_dir, content_state, count(*) FROM files GROUP BY is_dir, content_state;\n";

// An update that leaves both columns as they were (a rescan that finds a
// file changed but its state the same) costs only the WHEN test.
constexpr std::string_view kCountTriggers =
    "CREATE TRIGGER file_counts_ai AFTER INSERT ON files BEGIN\n"
    "  INSERT INTO file_counts(is_dir, content_state, n) VALUES (new.is_dir, new.content_state, 1)\n"
    "    ON CONFLICT(is_dir, content_state) DO UPDATE SET n = n + 1;\n"
    "END;\n"
    "CREATE TRIGGER file_counts_ad AFTER DELETE ON files BEGIN\n"
    "  UPDATE file_counts SET n = n - 1 WHERE is_dir = old.is_dir AND content_state = old.content_state;\n"
    "END;\n"
    "CREATE TRIGGER file_counts_au AFTER UPDATE OF is_dir, content_state ON files\n"
    "  WHEN old.is_dir IS NOT new.is_dir OR old.content_state IS NOT new.content_state BEGIN\n"
    "  UPDATE file_counts SET n = n - 1 WHERE is_dir = old.is_dir AND content_state = old.content_state;\n"
    "  INSERT INTO file_counts(is_dir, content_state, n) VALUES (new.is_dir, new.content_state, 1)\n"
    "    ON CONFLICT(is_dir, content_state) DO UPDATE SET n = n + 1;\n"
    "END;\n";

// The triggers belong to `files`, so dropping file_counts alone would leave them behind. IF EXISTS
// lets this clear a set of which only some parts are left.
constexpr std::string_view kDropCounts =
    "DROP TRIGGER IF EXISTS file_counts_ai; DROP TRIGGER IF EXISTS file_counts_ad;\n"
    "DROP TRIGGER IF EXISTS file_counts_au; DROP TABLE IF EXISTS file_counts;\n";

// Four is the table plus its three triggers. Dropping `files` takes the triggers with it and
// leaves 1, which leads to a rebuild. Only names are compared, not the SQL behind them.
Result<bool> counts_kept(Connection& conn) {
  auto stmt = conn.prepare(
      "SELECT count(*) FROM sqlite_schema WHERE name IN "
      "('file_counts', 'file_counts_ai', 'file_counts_ad', 'file_counts_au')");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  auto n = *row ? stmt->get_int64(0) : Result<int64_t>(0);
  if (!n) return fail(n.error());
  return *n == 4;
}

// Adds the rows of (is_dir, content_state, count) into the seven sums.
Result<Counts> sum_groups(Stmt& stmt) {
  Counts c;
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto is_dir = stmt.get_int64(0);
    auto state = stmt.get_int64(1);
    auto n = stmt.get_int64(2);
    if (!is_dir) return fail(is_dir.error());
    if (!state) return fail(state.error());
    if (!n) return fail(n.error());
    (*is_dir == 1 ? c.dirs : c.files) += *n;
    // A group goes into one of the two kind sums above and into at most one state sum here. Groups
    // (0, kIndexed, 5) and (0, kError, 2) give files 7, indexed 5 and errors 2. A state without a
    // case still counts as a file or folder, so the state sums can come to less than files plus
    // dirs.
    switch (*state) {
      case kPending: c.pending += *n; break;
      case kIndexed: c.indexed += *n; break;
      case kError: c.errors += *n; break;
      case kCloudOnly: c.cloud_only += *n; break;
      case kTooLarge: c.too_large += *n; break;
      default: break;
    }
  }
  return c;
}

Result<Counts> sum_of(Connection& conn, std::string_view sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(stmt.error());
  return sum_groups(*stmt);
}

}  // namespace

Status keep_row_counts(Connection& conn) {
  auto kept = counts_kept(conn);
  if (!kept) return fail(kept.error());
  if (*kept) return {};
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  // The drops come first because the CREATE statements have no IF NOT EXISTS and would fail on a
  // leftover name. The fill needs the table made just before it.
  for (std::string_view batch : {kDropCounts, kCountsTable, kFillCounts, kCountTriggers}) {
    if (auto s = conn.exec(batch); !s) return s;
  }
  return tx->commit();
}

Result<Counts> counts(Connection& conn) {
  // The column order must match what sum_groups reads by position. Pairs whose n has fallen to 0
  // add nothing, so they do not make the result differ from count_rows.
  return sum_of(conn, "SELECT is_dir, content_state, n FROM file_counts");
}

Result<Counts> count_rows(Connection& conn) {
  return sum_of(conn, "SELECT is_dir, content_state, count(*) FROM files GROUP BY is_dir, content_state");
}

}  // namespace ferrow::db
