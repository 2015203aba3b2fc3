// One file-system entry as the index stores it, and its upsert into `files`:
// unchanged, changed, moved from elsewhere (same device and inode, old path
// gone) or new.
//
// Runs on the writer connection; the caller holds the writer lock and owns the
// transaction. Every statement goes through the connection's cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "db/insert_batch.h"
#include "db/scan_counts.h"
#include "db/sqlite.h"
#include "platform/fs.h"
#include "util/result.h"

namespace ferrow::db {

struct Entry {
  std::string path;  // absolute
  std::string name;  // last component as UTF-8 (invalid bytes become U+FFFD)
  bool is_dir = false;  // a symbolic link is not a directory
  int64_t size = 0;     // 0 for a directory
  int64_t mtime = 0;    // whole seconds since 1970
  int64_t dev = 0;      // the full device number
  int64_t ino = 0;      // the inode number by its bit pattern

  // From the entry's own status (a link's, not its target's).
  static Entry from_meta(std::string path, const platform::FileStatus& status);
};

// What a files row holds of its entry's status.
struct StoredStatus {
  int64_t id = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t dev = 0;
  int64_t ino = 0;
  bool is_dir = false;

  // The entry's upsert would change nothing but `seen`: same kind, size,
  // time, device and inode.
  bool unchanged_for(const Entry& e) const {
    return is_dir == e.is_dir && size == e.size && mtime == e.mtime && dev == e.dev && ino == e.ino;
  }
};

// (text before the last "/" or "/" when that is empty, text after it); a path
// without "/" gives ("/", path).
std::pair<std::string, std::string> split_path(std::string_view path);

// dir + "/" + name, where the root folder "/" contributes nothing before "/".
std::string join_path(std::string_view dir, std::string_view name);

// A one-entry memory of the last directory looked up or created.
struct DirCache {
  std::string path;
  int64_t id = 0;  // 0: nothing cached

  Result<std::optional<int64_t>> get(Connection& conn, std::string_view dir_path);
  Result<int64_t> get_or_create(Connection& conn, std::string_view dir_path);
  void clear() {
    path.clear();
    id = 0;
    forget_created();
  }

  // While the cached row is one that get_or_create inserted, the folder holds
  // only the rows stored through this cache since (note_stored), so a name
  // not among them needs no lookup: a first scan looks up no row at all.
  bool surely_absent(std::string_view name) const { return created_ && !stored_.contains(hash(name)); }
  void note_stored(std::string_view name) {
    if (created_) stored_.insert(hash(name));
  }

 private:
  // Names are kept by hash: two names sharing one only cost a lookup.
  static size_t hash(std::string_view name) { return std::hash<std::string_view>()(name); }
  void forget_created() {
    created_ = false;
    // Not clear(), which wipes every bucket of the largest folder met so far.
    if (!stored_.empty()) stored_ = std::unordered_set<size_t>();
  }
  bool created_ = false;
  std::unordered_set<size_t> stored_;
};

enum class Outcome : int { kUnchanged = 0, kChanged = 1, kInserted = 2, kMoved = 3 };

// Adds an outcome to the counters: changed and inserted to `upserted`, moved
// to `renamed`.
void count_outcome(ScanCounts& counts, Outcome outcome);

// Stores the entry stamped with generation. fs is asked whether the old path
// of a move candidate still exists (then it is a hard link, not a move). A
// row of the other kind at the entry's path is removed first, with every row
// below it, and the entry is then stored as new (or moved); the rows that
// went below it are added to *removed when given.
// With a batch, a new row may be held in it rather than written; the caller
// flushes the batch before committing. look_for_moves false is for a walk
// into an index that held no rows, whose (dev, ino) index is built after it:
// a candidate could only be a row of that walk, another name of a hard link
// (inserted anyway) or an entry moved while the walk went on (it keeps its
// old row until a change batch or the next scan removes it).
Result<Outcome> upsert_cached(Connection& conn, const Entry& entry, int64_t generation, DirCache& cache,
                              const platform::FileSystem& fs = platform::real_fs(), InsertBatch* batch = nullptr,
                              uint64_t* removed = nullptr, bool look_for_moves = true);
Result<Outcome> upsert(Connection& conn, const Entry& entry, int64_t generation,
                       const platform::FileSystem& fs = platform::real_fs());

}  // namespace ferrow::db
