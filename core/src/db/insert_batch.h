// New `files` rows held back so that many go in with one statement.
//
// Why: `files` has triggers that write the name index, so every statement
// that inserts into it runs under a statement savepoint, and the name index
// writes out everything it holds at each savepoint: one row per statement
// means one tiny index segment per entry, and the merging of a million of
// them dominates a first scan. Rows inserted by one statement share one
// segment.
//
// The holder must write the rows (flush) before it commits, before any write
// whose order relative to them matters, and before a lookup that could find
// one of them (holds_path, holds_inode say when). After a rollback, clear.
// Runs on the writer connection; must not outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "util/result.h"

namespace ferrow::db {

struct NewRow {
  int64_t dir = 0;
  std::string name;
  std::string ext;
  int64_t is_dir = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t dev = 0;
  int64_t ino = 0;
  int64_t seen = 0;
  int64_t content_state = 0;
};

// Inserts one row at once, through the connection's statement cache.
Status insert_row_now(Connection& conn, const NewRow& row);

struct InodeHash {
  size_t operator()(const std::pair<int64_t, int64_t>& p) const {
    return std::hash<int64_t>()(p.first) * 31 + std::hash<int64_t>()(p.second);
  }
};

class InsertBatch {
 public:
  // Rows per statement at most; a power of two.
  static constexpr size_t kMaxRows = 2048;

  // Holds row; writes every held row when kMaxRows are held.
  Status add(Connection& conn, NewRow row);
  // Writes every held row, in the order added. On failure the rows are
  // dropped: the caller rolls back.
  Status flush(Connection& conn);
  void clear();

  bool empty() const { return rows_.empty(); }
  // May also answer true, rarely, for a path not held: the caller then only
  // flushes early.
  bool holds_path(int64_t dir, std::string_view name) const;
  bool holds_inode(int64_t dev, int64_t ino) const;

 private:
  static constexpr size_t kSizes = 12;  // statements for 1, 2, 4 ... kMaxRows rows
  static_assert(size_t{1} << (kSizes - 1) == kMaxRows);

  Status write(Connection& conn, size_t first, size_t count_log2);

  std::vector<NewRow> rows_;
  std::unordered_set<size_t> paths_;  // a hash of the dir id and name of each held row
  std::unordered_set<std::pair<int64_t, int64_t>, InodeHash> inodes_;
  std::array<Stmt, kSizes> stmts_;  // prepared on first use
};

}  // namespace ferrow::db
