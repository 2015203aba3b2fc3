/*
 * Holds one folder's file rows in memory, matches the entries a walk meets against them by binary
 * search, and stamps the matched rows' seen column together. Ids of matched rows wait in a list
 * until a flush writes them, and a count of those already flushed tells later flushes whether the
 * whole folder is still pending. Several flushes may follow one load.
 */
#include "db/folder_rows.h"

#include <algorithm>

namespace ferrow::db {

Status FolderRows::load(Connection& conn, int64_t dir_id) {
  clear();
  // BINARY collation orders names by bytes, as std::string's < does; the binary search in
  // take_unchanged depends on the two agreeing.
  auto stmt = conn.prepare_cached(
      "SELECT name, id, size, mtime, dev, ino, is_dir FROM files WHERE dir = ?1 ORDER BY name COLLATE BINARY");
  if (!stmt) return fail(stmt.error());
  Stmt& s = **stmt;
  if (auto b = s.bind_int64(1, dir_id); !b) return b;
  for (;;) {
    auto row = s.step();
    if (!row) {
      clear();
      return fail(row.error());
    }
    if (!*row) break;
    // Exactly kMaxRows rows are still kept; one more empties the list and returns success, after
    // which take_unchanged answers false for every entry.
    if (rows_.size() == kMaxRows) {  // a huge folder: its entries are looked up one by one instead
      clear();
      return {};
    }
    rows_.push_back({std::string(s.column_text(0)),
                     {s.column_int64(1), s.column_int64(2), s.column_int64(3), s.column_int64(4), s.column_int64(5),
                      s.column_int64(6) != 0}});
  }
  dir_id_ = dir_id;
  return {};
}

bool FolderRows::take_unchanged(const Entry& e) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), e.name,
                             [](const Known& k, const std::string& name) { return k.name < name; });
  // Refusing a row already taken keeps its id from being listed twice, which would upset the count
  // flush compares with the number of rows.
  if (it == rows_.end() || it->name != e.name || it->taken || !it->status.unchanged_for(e)) return false;
  it->taken = true;
  taken_.push_back(it->status.id);
  return true;
}

Status FolderRows::flush(Connection& conn, int64_t generation) {
  if (taken_.empty()) return {};
  // Every row the folder held is unchanged: one statement stamps them all.
  // Rows stored since (new entries, moved ones) carry the generation already.
  if (taken_before_ == 0 && taken_.size() == rows_.size()) {
    // With three rows held and all three taken, this runs once; had two been flushed earlier, the
    // third would be stamped by id.
    auto stmt = conn.prepare_cached("UPDATE files SET seen = ?1 WHERE dir = ?2");
    if (!stmt) return fail(stmt.error());
    if (auto b = (*stmt)->bind_int64(1, generation); !b) return b;
    if (auto b = (*stmt)->bind_int64(2, dir_id_); !b) return b;
    if (auto r = (*stmt)->run(); !r) return fail(r.error());
  } else {
    auto stmt = conn.prepare_cached("UPDATE files SET seen = ?1 WHERE id = ?2");
    if (!stmt) return fail(stmt.error());
    for (int64_t id : taken_) {
      if (auto b = (*stmt)->bind_int64(1, generation); !b) return b;
      if (auto b = (*stmt)->bind_int64(2, id); !b) return b;
      if (auto r = (*stmt)->run(); !r) return fail(r.error());
      (*stmt)->reset();
    }
  }
  // An error returns before this point, so the ids stay listed as taken and not flushed.
  taken_before_ += taken_.size();
  taken_.clear();
  return {};
}

void FolderRows::clear() {
  dir_id_ = 0;
  rows_.clear();
  taken_.clear();
  taken_before_ = 0;
}

}  // namespace ferrow::db
