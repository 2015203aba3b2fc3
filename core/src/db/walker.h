// The depth-first walk of one folder tree into `dirs` and `files`, under the
// exclusion rules, in batched transactions paced towards a CPU share; it stops
// early when the cancel flag is raised or the drive stops answering.
//
// A Walker lives for one full scan or change batch and may walk several
// folders in turn; counters, messages and the drive-stopped mark accumulate.
// It runs on the writer connection while its caller holds the writer lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/folder_rows.h"
#include "db/scan_counts.h"
#include "db/sqlite.h"
#include "db/throttle.h"
#include "db/upsert.h"
#include "exclude.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "util/result.h"

namespace ferrow::db {

// The outside world a scan reads; tests pass fakes. Both must outlive the scan.
struct Io {
  const platform::FileSystem& fs = platform::real_fs();
  const platform::Clock& clock = platform::real_clock();
};

inline constexpr size_t kBatchEntries = 2000;
inline constexpr size_t kExternalBatchEntries = 200;
inline constexpr uint32_t kExternalCpuPercent = 3;
inline constexpr size_t kMaxMessages = 50;

// The status of a root the user chose. A root that is a symbolic link to a
// folder stands for that folder (a home folder that is a link, a synced
// folder on another disk): its status is the folder's, and it is read under
// the root's own path. A link whose target is missing, or no folder, is the
// link itself; a target that fails otherwise (unreachable) fails the call.
platform::OsResult<platform::FileStatus> root_status(const platform::FileSystem& fs, const std::string& root);

// The folder each root names, links followed, with the first root (in
// configured order) that names it. A folder is read only under that root's
// path, however else a walk reaches it (another root that is a link to it
// or to a folder above it, a bind mount): no entry is stored twice, and the
// paths stored are those the event streams report, which watch each folder
// once, under the first root that reaches it.
class RootFolders {
 public:
  RootFolders() = default;
  RootFolders(const std::vector<std::string>& roots, const platform::FileSystem& fs);
  // The root that owns the folder with this device and inode; null when it
  // is no root's.
  const std::string* owner(uint64_t dev, uint64_t ino) const;
  // The folder with this status, met at path, is read under another path.
  bool owned_elsewhere(const std::string& path, const platform::FileStatus& status) const;
  // The root names a folder that an earlier root owns.
  bool shadowed(const std::string& root) const;

 private:
  struct Folder {
    uint64_t dev;
    uint64_t ino;
    std::string root;
  };
  std::vector<Folder> folders_;
  std::vector<std::string> shadowed_;
};

struct Walker {
  // cpu_target_percent is bounded to 1..100. rules and cancel must outlive
  // the walker; cancel may be raised from any thread.
  Walker(const exclude::Rules& rules, const std::atomic<bool>& cancel, int64_t generation,
         uint32_t cpu_target_percent, Io io = {});

  // Walks the folder root (not stored itself). recursive false reads root's
  // direct children and enters only folders this walk inserted. Fails only on
  // a database error, after rolling back the open batch; earlier batches stay.
  Status walk(Connection& conn, const std::string& root, bool recursive);

  // path is one of the rules' roots.
  bool is_root(const std::string& path) const;

  std::vector<std::string> messages;  // for the engine's recent errors
  RootFolders root_folders;  // of rules.roots, read when the walker is made
  DirCache cache;
  InsertBatch inserts;  // written before every commit
  FolderRows folder_rows;  // of the folder being read; stamped before every commit
  Throttle throttle;  // its percent is the working CPU target
  ScanCounts counts;
  const exclude::Rules& rules;
  const std::atomic<bool>& cancel;
  int64_t generation;  // written to files.seen for every entry found
  size_t batch = kBatchEntries;
  size_t base_batch = kBatchEntries;
  uint32_t base_percent;
  bool drive_stopped = false;  // set by a walk; the caller reads and clears it
  bool look_for_moves = true;  // false while a first scan fills an empty index (upsert_cached)
  Io io;

 private:
  enum class Step { kSkipped, kStored, kStop };
  // A folder to read. A passage is one the rules leave out (or do not enter)
  // that holds a root further down: it is read only to reach that root, and
  // nothing in it is stored but the root and the way there.
  // A folder is opened relative to its parent, still open, while the parent
  // is at most kOpenParents deep: a walk then resolves no full path per
  // folder and holds at most that many folders open.
  static constexpr size_t kOpenParents = 32;
  struct Folder {
    std::string path;
    bool passage = false;
    std::shared_ptr<const platform::OpenDir> parent;  // none: opened by path
    std::string name;  // in parent
    size_t depth = 0;
    bool follow = false;  // a root: opened through its link, if it is one
  };
  Status walk_tree(Connection& conn, const std::string& root, bool recursive);
  std::shared_ptr<platform::OpenDir> list(const Folder& dir);
  Result<Step> visit(Connection& conn, const std::shared_ptr<const platform::OpenDir>& open_dir, const Folder& dir,
                     const std::string& raw_name, bool recursive, std::vector<Folder>& stack);
  bool leads_to_root(const std::string& path) const;
  // A root met as a symbolic link: the folder it names, or none.
  std::optional<platform::FileStatus> linked_root(const platform::OpenDir& open_dir, const std::string& name,
                                                  const std::string& path) const;
  Status next_batch(Connection& conn);
  Status enter(Connection& conn, const Folder& dir);
  Status write_held(Connection& conn);
};

}  // namespace ferrow::db
