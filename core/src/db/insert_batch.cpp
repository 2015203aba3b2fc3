/*
 * Collects new file rows and writes them with multi-row INSERT statements. Adding a row flushes
 * once the batch is full; a flush splits the rows into power-of-two groups, each size having its
 * own statement that is prepared on first use and kept. Alongside the rows, path hashes and device
 * and inode pairs tell whether a row may still be waiting here, unseen by queries. A single row
 * can also be inserted at once, bypassing the batch.
 */
#include "db/insert_batch.h"

namespace ferrow::db {

namespace {

// Must equal the columns and the placeholders per row in insert_sql, since write uses it to find
// where each row's parameters begin.
constexpr int kColumns = 10;

// Held rows are known by a hash of folder id and name: two paths sharing one
// only cost an early flush.
size_t path_key(int64_t dir, std::string_view name) {
  return std::hash<std::string_view>()(name) * 31 + std::hash<int64_t>()(dir);
}

std::string insert_sql(size_t rows) {
  std::string sql =
      "INSERT INTO files(dir, name, ext, is_dir, size, mtime, dev, ino, seen, content_state) VALUES ";
  for (size_t i = 0; i < rows; ++i) sql += i == 0 ? "(?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?)";
  return sql;
}

// Binding follows the column order of insert_sql: three values by hand, then seven integers. The
// second row of a group starts at parameter 11.
Status bind_row(Stmt& s, int first, const NewRow& r) {
  if (auto b = s.bind_int64(first, r.dir); !b) return b;
  if (auto b = s.bind_text(first + 1, r.name); !b) return b;
  if (auto b = s.bind_text(first + 2, r.ext); !b) return b;
  const int64_t values[] = {r.is_dir, r.size, r.mtime, r.dev, r.ino, r.seen, r.content_state};
  for (int i = 0; i < 7; ++i) {
    if (auto b = s.bind_int64(first + 3 + i, values[i]); !b) return b;
  }
  return {};
}

}  // namespace

Status insert_row_now(Connection& conn, const NewRow& row) {
  auto stmt = conn.prepare_cached(insert_sql(1));
  if (!stmt) return fail(stmt.error());
  if (auto b = bind_row(**stmt, 1, row); !b) return b;
  if (auto r = (*stmt)->run(); !r) return fail(r.error());
  return {};
}

Status InsertBatch::add(Connection& conn, NewRow row) {
  // Both keys are taken before the row is moved into the list, as its name cannot be relied on
  // afterwards.
  paths_.insert(path_key(row.dir, row.name));
  inodes_.insert({row.dev, row.ino});
  rows_.push_back(std::move(row));
  if (rows_.size() >= kMaxRows) return flush(conn);
  return {};
}

// The rows go in as a sum of powers of two, largest first, so that a handful
// of prepared statements covers every count in order.
Status InsertBatch::flush(Connection& conn) {
  Status result;
  size_t done = 0;
  // The test happens before the decrement, so the unsigned counter ends after size 1 without
  // wrapping. Given sizes up to 8, 13 rows go in as 8, 4 and 1; the inner loop repeats a size
  // while enough rows remain.
  for (size_t log2 = kSizes; log2-- > 0 && result;) {
    const size_t n = size_t{1} << log2;
    while (result && rows_.size() - done >= n) {
      result = write(conn, done, log2);
      done += n;
    }
  }
  // The batch is emptied after a failed write too, including rows that were never written.
  clear();
  return result;
}

void InsertBatch::clear() {
  rows_.clear();
  paths_.clear();
  inodes_.clear();
}

bool InsertBatch::holds_path(int64_t dir, std::string_view name) const {
  return !paths_.empty() && paths_.count(path_key(dir, name)) != 0;
}

bool InsertBatch::holds_inode(int64_t dev, int64_t ino) const { return inodes_.count({dev, ino}) != 0; }

Status InsertBatch::write(Connection& conn, size_t first, size_t count_log2) {
  Stmt& s = stmts_[count_log2];
  if (!s) {
    auto prepared = conn.prepare(insert_sql(size_t{1} << count_log2));
    if (!prepared) return fail(prepared.error());
    s = std::move(*prepared);
  }
  const size_t n = size_t{1} << count_log2;
  for (size_t i = 0; i < n; ++i) {
    if (auto b = bind_row(s, static_cast<int>(i) * kColumns + 1, rows_[first + i]); !b) return b;
  }
  auto ran = s.run();
  // Resetting before the result is checked leaves the kept statement ready for new bindings even
  // when the run failed.
  s.reset();
  s.clear_bindings();
  if (!ran) return fail(ran.error());
  return {};
}

}  // namespace ferrow::db
