/*
 * Brings the index in line with one file or folder as it was just seen. upsert_cached first looks
 * for a row at the entry's own path, then, when asked to, for a row with the same inode whose old
 * path is gone, and otherwise inserts a new one. The steps share a DirCache, which remembers the
 * last folder's id, and an optional InsertBatch of rows not yet written. Queued rows are invisible
 * to the queries here, so the batch is flushed before a step that could miss one. Whoever removes
 * or renames folder rows must clear the cache.
 */
#include "db/upsert.h"

#include <vector>

#include "db/scan.h"
#include "db/schema.h"
#include "exclude.h"
#include "util/unicode.h"

namespace ferrow::db {

namespace {

// A row that may be the entry's earlier place; dir is an id in dirs, which find_moved turns into a
// path.
struct Candidate {
  int64_t id;
  int64_t dir;
  std::string name;
};

// The folder part of split_path, without copying it.
std::string_view dir_of(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

Result<std::optional<StoredStatus>> find_row(Connection& conn, int64_t dir_id, std::string_view name) {
  // COLLATE BINARY compares bytes whatever collation the column has: with only "A.txt" stored,
  // "a.txt" finds no row, and that is an empty optional, not an error.
  auto stmt = conn.prepare_cached(
      "SELECT id, size, mtime, dev, ino, is_dir FROM files WHERE dir = ?1 AND name = ?2 COLLATE BINARY");
  if (!stmt) return fail(stmt.error());
  if (auto s = (*stmt)->bind_int64(1, dir_id); !s) return fail(s.error());
  if (auto s = (*stmt)->bind_text(2, name); !s) return fail(s.error());
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<StoredStatus>();
  int64_t values[6];
  for (int i = 0; i < 6; ++i) {
    auto v = (*stmt)->get_int64(i);
    if (!v) return fail(v.error());
    values[i] = *v;
  }
  return std::optional<StoredStatus>(
      StoredStatus{values[0], values[1], values[2], values[3], values[4], values[5] != 0});
}

// Picks the smallest write that fits. Only the last case sets content_state, back to its initial
// value; the other two keep it and report kUnchanged.
Result<Outcome> update_row(Connection& conn, const StoredStatus& row, const Entry& e, int64_t generation) {
  if (row.unchanged_for(e)) {
    // Setting dev and ino, even to the same values, would rewrite their
    // index entry.
    auto stmt = conn.prepare_cached("UPDATE files SET seen = ?2 WHERE id = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = (*stmt)->bind_int64(1, row.id); !b) return fail(b.error());
    if (auto b = (*stmt)->bind_int64(2, generation); !b) return fail(b.error());
    if (auto r = (*stmt)->run(); !r) return fail(r.error());
    return Outcome::kUnchanged;
  }
  if (row.size == e.size && row.mtime == e.mtime) {
    auto stmt = conn.prepare_cached("UPDATE files SET seen = ?2, dev = ?3, ino = ?4 WHERE id = ?1");
    if (!stmt) return fail(stmt.error());
    Stmt& s = **stmt;
    if (auto b = s.bind_int64(1, row.id); !b) return fail(b.error());
    if (auto b = s.bind_int64(2, generation); !b) return fail(b.error());
    if (auto b = s.bind_int64(3, e.dev); !b) return fail(b.error());
    if (auto b = s.bind_int64(4, e.ino); !b) return fail(b.error());
    if (auto r = s.run(); !r) return fail(r.error());
    return Outcome::kUnchanged;
  }
  auto stmt = conn.prepare_cached(
      "UPDATE files SET size = ?2, mtime = ?3, dev = ?4, ino = ?5, seen = ?6, content_state = ?7 WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  Stmt& s = **stmt;
  // Position i binds parameter i + 1, so the order must follow ?1 to ?7 in the statement.
  const int64_t values[] = {row.id, e.size, e.mtime, e.dev, e.ino, generation,
                            initial_content_state(e.name, e.is_dir)};
  for (int i = 0; i < 7; ++i) {
    if (auto b = s.bind_int64(i + 1, values[i]); !b) return fail(b.error());
  }
  if (auto r = s.run(); !r) return fail(r.error());
  return Outcome::kChanged;
}

// Rows elsewhere that may be this entry's previous row: same device, inode
// and kind, and the same modification time (and size, for a file). Inode
// numbers are reused soon after deletion here, so a folder is matched on its
// modification time too, which a rename leaves alone.
Result<std::vector<Candidate>> move_candidates(Connection& conn, const Entry& e) {
  // LIMIT 4 bounds the work: find_moved checks at most four old paths on disk for an entry.
  auto stmt = conn.prepare_cached(
      "SELECT id, dir, name FROM files WHERE dev = ?1 AND ino = ?2 AND is_dir = ?3 "
      "AND mtime = ?5 AND (is_dir = 1 OR size = ?4) LIMIT 4");
  if (!stmt) return fail(stmt.error());
  Stmt& s = **stmt;
  // In the order of the parameter numbers, not of their place in the text: size is ?4 and mtime
  // ?5.
  const int64_t values[] = {e.dev, e.ino, e.is_dir ? 1 : 0, e.size, e.mtime};
  for (int i = 0; i < 5; ++i) {
    if (auto b = s.bind_int64(i + 1, values[i]); !b) return fail(b.error());
  }
  std::vector<Candidate> out;
  for (;;) {
    auto row = s.step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto id = s.get_int64(0);
    auto dir = s.get_int64(1);
    auto name = s.get_text(2);
    if (id && dir && name) out.push_back({*id, *dir, std::move(*name)});
  }
  return out;
}

Result<std::optional<std::string>> dir_path(Connection& conn, int64_t id) {
  auto stmt = conn.prepare_cached("SELECT path FROM dirs WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_int64(1, id); !b) return fail(b.error());
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>();
  auto path = (*stmt)->get_text(0);
  if (!path) return fail(path.error());
  return std::optional<std::string>(std::move(*path));
}

// The candidate whose old path no longer exists is the moved entry; one whose
// old path still exists is another name of the same inode (a hard link).
Result<std::optional<std::pair<int64_t, std::string>>> find_moved(Connection& conn, const Entry& e,
                                                                  const platform::FileSystem& fs) {
  auto candidates = move_candidates(conn, e);
  if (!candidates) return fail(candidates.error());
  for (const Candidate& c : *candidates) {
    auto dir = dir_path(conn, c.dir);
    if (!dir) return fail(dir.error());
    if (!*dir) continue;
    std::string old = join_path(**dir, c.name);
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // existing.
    if (fs.lstat(old)) continue;
    return std::optional<std::pair<int64_t, std::string>>(std::pair(c.id, std::move(old)));
  }
  return std::optional<std::pair<int64_t, std::string>>();
}

Status move_dir_rows(Connection& conn, const std::string& new_path, const std::string& old_path) {
  // Moving "/a/b" to "/x" turns "/a/b/d" into "/x" plus the text from character 5, "/d", giving
  // "/x/d"; the folder's own row has an empty rest and becomes "/x". Both length and substr count
  // characters, so names beyond ASCII are cut at the right place.
  auto stmt = conn.prepare_cached(
      "UPDATE dirs SET path = ?1 || substr(path, length(?2) + 1) WHERE (path = ?2 OR (path > ?3 AND path < ?4))");
  if (!stmt) return fail(stmt.error());
  Stmt& s = **stmt;
  SubtreeBounds b = subtree_bounds(old_path);
  if (auto r = s.bind_text(1, new_path); !r) return r;
  if (auto r = s.bind_text(2, old_path); !r) return r;
  if (auto r = s.bind_text(3, b.lower); !r) return r;
  if (auto r = s.bind_text(4, b.upper); !r) return r;
  if (auto r = s.run(); !r) return fail(r.error());
  return {};
}

// The row keeps its id, size, device, inode and content state; a folder's
// directory rows take the new prefix, so nothing inside it is touched.
Result<Outcome> move_row(Connection& conn, const Entry& e, std::string_view ext, int64_t generation, int64_t id,
                         const std::string& old_path, DirCache& cache) {
  // Folder rows are about to be pruned or renamed, so a remembered id could go stale. The steps
  // below are several statements and no transaction is begun here; a failure between them is
  // undone only by one the caller holds.
  cache.clear();
  if (e.is_dir) {
    if (auto p = prune_dirs(conn, e.path); !p) return fail(p.error());
  }
  auto new_dir = cache.get_or_create(conn, dir_of(e.path));
  if (!new_dir) return fail(new_dir.error());
  auto stmt = conn.prepare_cached("UPDATE files SET dir = ?2, name = ?3, ext = ?4, mtime = ?5, seen = ?6 WHERE id = ?1");
  if (!stmt) return fail(stmt.error());
  Stmt& s = **stmt;
  if (auto b = s.bind_int64(1, id); !b) return fail(b.error());
  if (auto b = s.bind_int64(2, *new_dir); !b) return fail(b.error());
  if (auto b = s.bind_text(3, e.name); !b) return fail(b.error());
  if (auto b = s.bind_text(4, ext); !b) return fail(b.error());
  if (auto b = s.bind_int64(5, e.mtime); !b) return fail(b.error());
  if (auto b = s.bind_int64(6, generation); !b) return fail(b.error());
  if (auto r = s.run(); !r) return fail(r.error());
  if (e.is_dir) {
    if (auto m = move_dir_rows(conn, e.path, old_path); !m) return fail(m.error());
  }
  // get_or_create filled the cache again before the prefixes changed.
  cache.clear();
  return Outcome::kMoved;
}

Result<Outcome> insert_row(Connection& conn, const Entry& e, std::string_view ext, int64_t generation,
                           DirCache& cache, InsertBatch* batch) {
  auto dir = cache.get_or_create(conn, dir_of(e.path));
  if (!dir) return fail(dir.error());
  NewRow row{*dir,   e.name, std::string(ext), e.is_dir ? 1 : 0, e.size, e.mtime, e.dev, e.ino, generation,
             initial_content_state(e.name, e.is_dir)};
  // With a batch the row may be written only later, so kInserted can mean queued, and a write
  // error can surface in another entry's call.
  if (batch) {
    if (auto s = batch->add(conn, std::move(row)); !s) return fail(s.error());
  } else if (auto s = insert_row_now(conn, row); !s) {
    return fail(s.error());
  }
  cache.note_stored(e.name);
  return Outcome::kInserted;
}

// The last component of a path, ignoring trailing "/"; none for "/", "." and "..".
std::optional<std::string_view> last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // "/a/b/" gives "b"; "/" was trimmed to nothing and gives none.
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

Entry Entry::from_meta(std::string path, const platform::FileStatus& st) {
  Entry e;
  auto name = last_component(path);
  // name is a view into path, so it is copied here before path is moved away. The stored name may
  // have replaced bytes, while path keeps the original ones; "/" is its own name.
  e.name = unicode::lossy_utf8(name ? *name : std::string_view(path));
  e.path = std::move(path);
  e.is_dir = st.type == platform::FileType::kDirectory;
  // Folders get size 0, so a changed size reported by the system never makes update_row see a
  // changed folder.
  e.size = e.is_dir ? 0 : st.size_bytes;
  e.mtime = st.mtime_secs;
  e.dev = static_cast<int64_t>(st.dev);
  e.ino = static_cast<int64_t>(st.ino);
  return e;
}

// "/a/b.txt" gives "/a" and "b.txt"; "/b.txt" and "b.txt" both give "/" as the folder; a trailing
// "/" leaves the name empty.
std::pair<std::string, std::string> split_path(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"/", std::string(path)};
  std::string dir(path.substr(0, slash));
  if (dir.empty()) dir = "/";
  return {std::move(dir), std::string(path.substr(slash + 1))};
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out = dir == "/" ? std::string() : std::string(dir);
  out += '/';
  out += name;
  return out;
}

Result<std::optional<int64_t>> DirCache::get(Connection& conn, std::string_view dir_path) {
  // An id of 0 stands for nothing remembered. Entries that follow one another in the same folder
  // are answered here without a query.
  if (id != 0 && path == dir_path) return std::optional<int64_t>(id);
  auto found = dir_id(conn, dir_path);
  if (!found) return found;
  if (*found) {
    path.assign(dir_path);
    id = **found;
    forget_created();
  }
  return found;
}

Result<int64_t> DirCache::get_or_create(Connection& conn, std::string_view dir_path) {
  auto found = get(conn, dir_path);
  if (!found) return fail(found.error());
  if (*found) return **found;
  auto stmt = conn.prepare_cached("INSERT INTO dirs(path) VALUES (?1)");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_text(1, dir_path); !b) return fail(b.error());
  if (auto r = (*stmt)->run(); !r) return fail(r.error());
  path.assign(dir_path);
  // Read straight after the insert; another insert on this connection would replace it.
  id = conn.last_insert_rowid();
  forget_created();
  created_ = true;
  return id;
}

void count_outcome(ScanCounts& counts, Outcome outcome) {
  switch (outcome) {
    case Outcome::kChanged:
    case Outcome::kInserted: ++counts.upserted; break;
    case Outcome::kMoved: ++counts.renamed; break;
    case Outcome::kUnchanged: break;
  }
}

Result<Outcome> upsert_cached(Connection& conn, const Entry& entry, int64_t generation, DirCache& cache,
                              const platform::FileSystem& fs, InsertBatch* batch, uint64_t* removed,
                              bool look_for_moves) {
  // Only looks the folder up: if it has no row, no row can be found at this path either, and
  // insert_row or move_row creates the folder's row later.
  auto id = cache.get(conn, dir_of(entry.path));
  if (!id) return fail(id.error());
  if (*id && !cache.surely_absent(entry.name)) {
    // find_row cannot see a queued row, so a path met twice in one batch is written first and then
    // updated.
    if (batch && batch->holds_path(**id, entry.name)) {
      if (auto s = batch->flush(conn); !s) return fail(s.error());
    }
    auto row = find_row(conn, **id, entry.name);
    if (!row) return fail(row.error());
    if (*row && (*row)->is_dir == entry.is_dir) return update_row(conn, **row, entry, generation);
    if (*row) {
      // A folder that became a file (or the reverse) is another entry: the
      // old one goes with everything stored below it, and the new one is
      // stored as if the path were new, so a new folder is entered.
      if (batch) {
        if (auto s = batch->flush(conn); !s) return fail(s.error());
      }
      // The count includes the path's own row: 5 rows gone add 4 to *removed, and 1 adds nothing.
      auto gone = remove_subtree(conn, entry.path);
      if (!gone) return fail(gone.error());
      // The path's own row is replaced, not removed.
      if (removed && *gone > 1) *removed += static_cast<uint64_t>(*gone - 1);
      cache.clear();
    }
  }
  // Saves the inode query and the disk checks; an entry that did move is then stored as a new row.
  if (!look_for_moves) {
    return insert_row(conn, entry, exclude::extension(entry.name).value_or(""), generation, cache, batch);
  }
  // An earlier entry with this inode may still be queued, where move_candidates would not find it.
  if (batch && batch->holds_inode(entry.dev, entry.ino)) {
    if (auto s = batch->flush(conn); !s) return fail(s.error());
  }
  auto moved = find_moved(conn, entry, fs);
  if (!moved) return fail(moved.error());
  std::string ext = exclude::extension(entry.name).value_or("");
  if (*moved) {
    // Queued rows are written before move_row prunes and renames folder rows.
    if (batch) {
      if (auto s = batch->flush(conn); !s) return fail(s.error());
    }
    return move_row(conn, entry, ext, generation, (*moved)->first, (*moved)->second, cache);
  }
  return insert_row(conn, entry, ext, generation, cache, batch);
}

// The cache lives for one call, so each call looks its folder up again; a run over many entries
// can share one through upsert_cached.
Result<Outcome> upsert(Connection& conn, const Entry& entry, int64_t generation, const platform::FileSystem& fs) {
  DirCache cache;
  return upsert_cached(conn, entry, generation, cache, fs);
}

}  // namespace ferrow::db
