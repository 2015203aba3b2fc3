#include "db/scan.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "db/path_resolver.h"
#include "db/schema.h"
#include "db/storage_fault.h"

namespace ferrow::db {

namespace {

using platform::FileStatus;
using platform::FileType;

double elapsed_ms(const platform::Clock& clock, platform::Clock::Instant start) {
  return std::chrono::duration<double, std::milli>(clock.now() - start).count();
}

// Configured roots without trailing "/", split into absolute ones and others,
// which name no folder of the index.
struct Roots {
  std::vector<std::string> absolute;
  std::vector<std::string> other;
};

Roots split_roots(const std::vector<std::string>& configured) {
  Roots out;
  for (const auto& r : configured) {
    std::string t = exclude::trim_trailing_slashes(r);
    (t.starts_with('/') ? out.absolute : out.other).push_back(std::move(t));
  }
  return out;
}

// Sorted by bytes, unique, without roots that lie below another: a walk of
// the outer root covers them.
std::vector<std::string> outermost(std::vector<std::string> roots) {
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  std::vector<std::string> out;
  for (auto& r : roots) {
    // Sorted order puts an outer root before everything below it.
    bool below = std::any_of(out.begin(), out.end(),
                             [&](const std::string& o) { return o != r && exclude::is_under(r, o); });
    if (!below) out.push_back(std::move(r));
  }
  return out;
}

// The entry of a root or a changed path, in its own transaction.
Result<Outcome> upsert_alone(Connection& conn, const Entry& entry, Walker& w) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  DirCache cache;
  auto outcome = upsert_cached(conn, entry, w.generation, cache, w.io.fs, nullptr, &w.counts.removed,
                               w.look_for_moves);
  if (!outcome) return outcome;
  if (auto s = tx->commit(); !s) return fail(s.error());
  return outcome;
}

// Deletes the files rows below path (not its own row) that generation did
// not see, then the directory rows left empty.
Result<int64_t> delete_unseen_below(Connection& conn, std::string_view path, int64_t generation) {
  static const std::string sql =
      with_subtree("DELETE FROM files WHERE seen != ?4 AND dir IN (SELECT id FROM dirs WHERE {})");
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return fail(stmt.error());
  if (auto b = bind_subtree(**stmt, path); !b) return fail(b.error());
  if (auto b = (*stmt)->bind_int64(4, generation); !b) return fail(b.error());
  auto n = (*stmt)->run();
  if (!n) return n;
  if (*n > 0) {
    if (auto p = prune_dirs(conn, path); !p) return fail(p.error());
  }
  return n;
}

struct Unseen {
  int64_t id;
  std::string path;
};

// Rows the scan did not see, with their full paths. Unreadable rows are
// passed over; a failure while stepping ends the list, unless the index's
// storage failed: rows left out then would stay in the index, stale.
Result<std::vector<Unseen>> unseen_rows(Connection& conn, int64_t generation) {
  auto stmt = conn.prepare(
      "SELECT f.id, (CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name) "
      "FROM files f JOIN dirs d ON d.id = f.dir WHERE f.seen != ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_int64(1, generation); !b) return fail(b.error());
  std::vector<Unseen> out;
  for (;;) {
    auto row = stmt->step();
    if (!row && storage_fault(row.error())) return fail(row.error());
    if (!row || !*row) break;
    auto id = stmt->get_int64(0);
    auto path = stmt->get_text(1);
    if (id && path) out.push_back({*id, std::move(*path)});
  }
  return out;
}

bool in_any_root(std::string_view path, const std::vector<std::string>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& r) { return exclude::is_under(path, r); });
}

// Deletes unseen rows outside every root, and those inside that are now
// excluded; rows of roots kept as indexed stay.
Result<int64_t> delete_unseen_elsewhere(Connection& conn, const exclude::Rules& rules,
                                        const std::vector<std::string>& roots, int64_t generation) {
  auto rows = unseen_rows(conn, generation);
  if (!rows) return fail(rows.error());
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  int64_t removed = 0;
  for (const Unseen& row : *rows) {
    if (in_any_root(row.path, roots) && !rules.path_excluded(row.path)) continue;
    auto stmt = conn.prepare_cached("DELETE FROM files WHERE id = ?1");
    if (!stmt) return fail(stmt.error());
    if (auto b = (*stmt)->bind_int64(1, row.id); !b) return fail(b.error());
    if (auto r = (*stmt)->run(); !r) return fail(r.error());
    ++removed;
  }
  if (removed > 0) {
    if (auto s = conn.exec("DELETE FROM dirs WHERE id NOT IN (SELECT dir FROM files)"); !s) return fail(s.error());
  }
  if (auto s = tx->commit(); !s) return fail(s.error());
  return removed;
}

// One root of a full scan. Returns true when the scan is to stop (cancelled).
Result<bool> scan_root(Connection& conn, Walker& w, const std::string& root) {
  auto st = root_status(w.io.fs, root);
  if (!st) {
    // A root deleted or moved away takes its rows with it; one that fails
    // otherwise (a drive that stopped answering, say) keeps them.
    if (st.error() == ENOENT || st.error() == ENOTDIR) {
      auto removed = remove_subtree(conn, root);
      if (!removed) return fail(removed.error());
      w.counts.removed += static_cast<uint64_t>(*removed);
      return false;
    }
    w.messages.push_back(root + ": not reachable, kept as indexed");
    return false;
  }
  if (root != "/") {
    if (auto o = upsert_alone(conn, Entry::from_meta(root, *st), w); !o) return fail(o.error());
  }
  if (st->type == FileType::kDirectory) {
    if (auto s = w.walk(conn, root, true); !s) return fail(s.error());
  }
  if (w.drive_stopped) {
    w.drive_stopped = false;
    w.messages.push_back(root + ": not read to the end, kept as indexed");
    return false;
  }
  if (w.counts.cancelled) return true;
  auto removed = delete_unseen_below(conn, root, w.generation);
  if (!removed) return fail(removed.error());
  w.counts.removed += static_cast<uint64_t>(*removed);
  return false;
}

// ---- change batches ----------------------------------------------------------

// The event's path with repeated "/" made one and without trailing "/", or
// none when it is not absolute, holds a NUL byte or has "." or ".."
// components: such a path could name something outside the roots while
// looking inside them.
std::optional<std::string> event_path(std::string_view raw) {
  if (!raw.starts_with('/') || raw.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path;
  path.reserve(raw.size());
  for (char c : raw) {
    if (c != '/' || !path.ends_with('/')) path += c;
  }
  path = exclude::trim_trailing_slashes(path);
  size_t pos = 0;
  while (pos < path.size() && path != "/") {
    size_t next = std::min(path.find('/', pos + 1), path.size());
    std::string_view part = std::string_view(path).substr(pos + 1, next - pos - 1);
    if (part == "." || part == "..") return std::nullopt;
    pos = next;
  }
  return path;
}

// The innermost root holding path. A root below an outer one is stored and
// walked as a root, whatever the outer root's rules say of the folders above
// it, so the components of path are judged from there.
const std::string* innermost_root(const std::vector<std::string>& roots, std::string_view path) {
  const std::string* best = nullptr;
  for (const auto& r : roots) {
    if (exclude::is_under(path, r) && (!best || r.size() > best->size())) best = &r;
  }
  return best;
}

// What a walk from root would store for a change at path: below an excluded
// name, the folder holding it; inside a package or a cache-tagged folder,
// that folder's own entry; else path. The last component is judged by its
// real kind when it exists (status null when it does not): an excluded
// extension applies to files only.
std::string event_target(const exclude::Rules& rules, const platform::FileSystem& fs, std::string_view root,
                         const std::string& path, const FileStatus* status) {
  if (path == root) return path;
  size_t pos = root == "/" ? 0 : root.size();
  while (pos < path.size()) {
    size_t next = std::min(path.find('/', pos + 1), path.size());
    std::string prefix = path.substr(0, next);
    std::string_view name = std::string_view(path).substr(pos + 1, next - pos - 1);
    const bool last = next == path.size();
    const bool is_dir = !last || !status || status->type == FileType::kDirectory;
    if (rules.name_excluded(name, is_dir)) return split_path(prefix).first;
    if (rules.is_package(name)) return prefix;
    if (!last && rules.is_cache_dir(prefix, fs)) return prefix;
    pos = next;
  }
  return path;
}

struct Target {
  std::string path;
  FileStatus status;
  bool recursive;
};

struct Plan {
  std::vector<Target> reread;
  std::vector<std::string> removal;
};

// Events below a root that names the folder of an earlier root are dropped:
// that folder is read under the earlier root's path.
Plan plan_events(const exclude::Rules& rules, const RootFolders& folders, const std::vector<Event>& events,
                 const platform::FileSystem& fs, const std::vector<std::string>& offline_volumes) {
  const std::vector<std::string> roots = split_roots(rules.roots).absolute;
  Plan plan;
  for (const Event& ev : events) {
    auto path = event_path(ev.path);
    if (!path || on_offline_volume(*path, offline_volumes)) continue;
    const std::string* root = innermost_root(roots, *path);
    if (!root || folders.shadowed(*root) || rules.path_excluded(*path)) continue;
    auto status_of = [&](const std::string& p) { return p == *root ? root_status(fs, p) : fs.lstat(p); };
    auto status = status_of(*path);
    std::string target = event_target(rules, fs, *root, *path, status ? &*status : nullptr);
    if (target != *path) status = status_of(target);
    if (status && status->type != FileType::kDirectory && rules.is_index_file(status->dev, status->ino)) continue;
    if (status) {
      plan.reread.push_back({std::move(target), *status, ev.recursive});
    } else {
      plan.removal.push_back(std::move(target));
    }
  }
  // By path, the first of equal paths kept (its recursive flag wins).
  std::stable_sort(plan.reread.begin(), plan.reread.end(),
                   [](const Target& a, const Target& b) { return a.path < b.path; });
  auto last = std::unique(plan.reread.begin(), plan.reread.end(),
                          [](const Target& a, const Target& b) { return a.path == b.path; });
  plan.reread.erase(last, plan.reread.end());
  return plan;
}

// Children of target that the batch did not see and that no longer exist go,
// with everything below them; those that still exist stay.
Result<int64_t> sweep_direct_children(Connection& conn, const std::string& target, int64_t generation,
                                      const platform::FileSystem& fs) {
  auto id = dir_id(conn, target);
  if (!id) return fail(id.error());
  if (!*id) return 0;
  std::vector<std::string> names;
  {
    auto stmt = conn.prepare_cached("SELECT name FROM files WHERE dir = ?1 AND seen != ?2");
    if (!stmt) return fail(stmt.error());
    if (auto b = (*stmt)->bind_int64(1, **id); !b) return fail(b.error());
    if (auto b = (*stmt)->bind_int64(2, generation); !b) return fail(b.error());
    for (;;) {
      auto row = (*stmt)->step();
      if (!row && storage_fault(row.error())) return fail(row.error());
      if (!row || !*row) break;
      if (auto name = (*stmt)->get_text(0)) names.push_back(std::move(*name));
    }
  }
  int64_t removed = 0;
  for (const auto& name : names) {
    std::string child = join_path(target, name);
    if (fs.lstat(child)) continue;
    auto n = remove_subtree(conn, child);
    if (!n) return n;
    removed += *n;
  }
  return removed;
}

// An entry an event names, unchanged in size and time, whose text could
// not be read (skipped for its permissions, or failed) is pending again: the
// event may be the change of permissions that makes it readable, which
// leaves size and time alone. Any other entry keeps its state.
Status retry_unread_text(Connection& conn, const Entry& entry) {
  if (initial_content_state(entry.name, entry.is_dir) != kPending) return {};
  auto [dir, name] = split_path(entry.path);
  auto stmt = conn.prepare_cached(
      "UPDATE files SET content_state = 0 WHERE dir = (SELECT id FROM dirs WHERE path = ?1) "
      "AND name = ?2 COLLATE BINARY AND content_state IN (2, 3)");
  if (!stmt) return fail(stmt.error());
  if (auto b = (*stmt)->bind_text(1, dir); !b) return b;
  if (auto b = (*stmt)->bind_text(2, name); !b) return b;
  if (auto r = (*stmt)->run(); !r) return fail(r.error());
  return {};
}

// Stores the target's own entry and walks it. True when what the walk did not
// see below it is to be deleted: a folder read to the end. After a stop
// nothing is deleted, since what was not seen may still exist.
Result<bool> reread_target(Connection& conn, Walker& w, const Target& t) {
  if (t.path != "/") {
    const Entry entry = Entry::from_meta(t.path, t.status);
    auto outcome = upsert_alone(conn, entry, w);
    if (!outcome) return fail(outcome.error());
    count_outcome(w.counts, *outcome);
    if (*outcome == Outcome::kUnchanged) {
      if (auto s = retry_unread_text(conn, entry); !s) return fail(s.error());
    }
  }
  if (t.status.type != FileType::kDirectory || w.root_folders.owned_elsewhere(t.path, t.status)) return false;
  // A root is read whatever it is, as the full scan reads it.
  if (!w.is_root(t.path) &&
      (w.rules.is_package(split_path(t.path).second) || w.rules.is_cache_dir(t.path, w.io.fs))) {
    return false;
  }
  if (auto s = w.walk(conn, t.path, t.recursive); !s) return fail(s.error());
  return !w.counts.cancelled && !w.drive_stopped;
}

Status delete_unseen_in_target(Connection& conn, Walker& w, const Target& t) {
  auto removed = t.recursive ? delete_unseen_below(conn, t.path, w.generation)
                             : sweep_direct_children(conn, t.path, w.generation, w.io.fs);
  if (!removed) return fail(removed.error());
  w.counts.removed += static_cast<uint64_t>(*removed);
  return {};
}

}  // namespace

Result<int64_t> next_generation(Connection& conn, const platform::Clock& clock) {
  auto stored = meta_get(conn, kMetaScanGen);
  if (!stored) return fail(stored.error());
  int64_t after_last = 1;
  if (*stored) {
    if (auto n = parse_i64(**stored)) after_last = *n == std::numeric_limits<int64_t>::max() ? *n : *n + 1;
  }
  int64_t generation = std::max(clock.system_secs(), after_last);
  if (auto s = meta_set(conn, kMetaScanGen, std::to_string(generation)); !s) return fail(s.error());
  return generation;
}

namespace {

// Every root, then the deletions of what the scan did not see.
Result<ScanReport> walk_roots(Connection& conn, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                              uint32_t cpu_target_percent, Io io, int64_t generation, bool into_empty_index,
                              const std::vector<std::string>& offline_volumes) {
  Walker w(rules, cancel, generation, cpu_target_percent, io);
  w.look_for_moves = !into_empty_index;
  Roots roots = split_roots(rules.roots);
  for (const auto& r : roots.other) w.messages.push_back(r + ": not reachable, kept as indexed");
  std::vector<std::string> walked = outermost(std::move(roots.absolute));
  // Read under the root that names the same folder first; what was stored
  // under this one goes with the rows outside every root.
  std::erase_if(walked, [&](const std::string& root) { return w.root_folders.shadowed(root); });
  for (const auto& root : walked) {
    // Checked before the root's own row too: a cancel raised before the scan
    // got the writer (a wipe, say) must leave nothing stored after it.
    if (cancel.load()) {
      w.counts.cancelled = true;
      break;
    }
    if (on_offline_volume(root, offline_volumes)) {
      w.messages.push_back(root + ": not reachable, kept as indexed");
      continue;
    }
    auto stop = scan_root(conn, w, root);
    if (!stop) return fail(stop.error());
    if (*stop) break;
  }
  if (!w.counts.cancelled) {
    auto removed = delete_unseen_elsewhere(conn, rules, walked, generation);
    if (!removed) return fail(removed.error());
    w.counts.removed += static_cast<uint64_t>(*removed);
    if (auto s = meta_set(conn, kMetaLastFullScan, std::to_string(io.clock.system_secs())); !s) {
      return fail(s.error());
    }
  }
  return ScanReport{w.counts, std::move(w.messages)};
}

}  // namespace

namespace {

// A full scan writes every row and index page of `files` through the log.
// Checkpointing every 1,000 pages (SQLite's default, two syncs each) ran
// hundreds of times at a million entries, each copying pages that the next
// commits changed again; every 8,192 pages (32 MiB) the log peaks near the
// size the index builds give it anyway. The connection's own spacing is back
// once the scan ends, and what the log holds then is copied back at once, so
// that the next commit (a change batch's) does not pay for the scan's pages.
class ScanCheckpoints {
 public:
  static constexpr int64_t kPages = 8192;
  explicit ScanCheckpoints(Connection& conn) : conn_(conn) {
    auto stmt = conn_.prepare("PRAGMA wal_autocheckpoint");
    if (stmt && stmt->step().value_or(false)) before_ = stmt->column_int64(0);
    if (before_ > 0 && before_ < kPages) (void)set(kPages);
  }
  ~ScanCheckpoints() {
    if (before_ > 0 && before_ < kPages) {
      (void)set(before_);
      (void)conn_.exec("PRAGMA wal_checkpoint(PASSIVE)");  // a failure only leaves it to the next commit
    }
  }
  ScanCheckpoints(const ScanCheckpoints&) = delete;
  ScanCheckpoints& operator=(const ScanCheckpoints&) = delete;

 private:
  Status set(int64_t pages) { return conn_.exec("PRAGMA wal_autocheckpoint=" + std::to_string(pages)); }
  Connection& conn_;
  int64_t before_ = 0;
};

}  // namespace

Result<ScanReport> scan_roots(Connection& conn, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                              uint32_t cpu_target_percent, Io io, const std::vector<std::string>& offline_volumes) {
  const auto start = io.clock.now();
  ScanCheckpoints checkpoints(conn);
  auto generation = next_generation(conn, io.clock);
  if (!generation) return fail(generation.error());
  auto dropped = drop_lookup_indexes_when_empty(conn);
  if (!dropped) return fail(dropped.error());
  // An index that holds rows may have lost them to a scan that failed (the
  // disk full): the walk looks every new entry up in them.
  if (!*dropped) {
    if (auto s = add_lookup_indexes(conn); !s) return fail(s.error());
  }
  auto report = walk_roots(conn, rules, cancel, cpu_target_percent, io, *generation, *dropped, offline_volumes);
  // Also after a cancel (a pause, say) or a failure, or searches would stay
  // slow until the next scan or opening.
  Status indexed = add_lookup_indexes(conn);
  if (!report) return report;
  if (!indexed) return fail(indexed.error());
  report->counts.ms = elapsed_ms(io.clock, start);
  return report;
}

Result<ScanReport> apply_events(Connection& conn, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                                uint32_t cpu_target_percent, const std::vector<Event>& events, Io io,
                                const std::vector<std::string>& offline_volumes) {
  const auto start = io.clock.now();
  Walker w(rules, cancel, 0, cpu_target_percent, io);
  Plan plan = plan_events(rules, w.root_folders, events, io.fs, offline_volumes);
  if (!plan.reread.empty()) {
    auto g = next_generation(conn, io.clock);
    if (!g) return fail(g.error());
    w.generation = *g;
  }
  // Every target is read before any is swept, so that an entry moved from
  // one target into another is recognised as moved whichever comes first.
  std::vector<const Target*> read_to_the_end;
  for (const Target& t : plan.reread) {
    if (cancel.load()) {
      w.counts.cancelled = true;
      break;
    }
    auto whole = reread_target(conn, w, t);
    if (!whole) return fail(whole.error());
    if (*whole) read_to_the_end.push_back(&t);
  }
  for (const Target* t : read_to_the_end) {
    if (auto s = delete_unseen_in_target(conn, w, *t); !s) return fail(s.error());
  }
  for (const auto& path : plan.removal) {
    auto n = remove_subtree(conn, path);
    if (!n) return fail(n.error());
    w.counts.removed += static_cast<uint64_t>(*n);
  }
  w.counts.ms = elapsed_ms(io.clock, start);
  return ScanReport{w.counts, std::move(w.messages)};
}

Result<int64_t> remove_subtree(Connection& conn, std::string_view path) {
  static const std::string below_sql = with_subtree("DELETE FROM files WHERE dir IN (SELECT id FROM dirs WHERE {})");
  static const std::string dirs_sql = with_subtree("DELETE FROM dirs WHERE {}");
  int64_t removed = 0;
  {
    auto stmt = conn.prepare_cached(below_sql);
    if (!stmt) return fail(stmt.error());
    if (auto b = bind_subtree(**stmt, path); !b) return fail(b.error());
    auto n = (*stmt)->run();
    if (!n) return n;
    removed += *n;
  }
  auto [parent, name] = split_path(path);
  auto parent_id = dir_id(conn, parent);
  if (!parent_id) return fail(parent_id.error());
  if (*parent_id) {
    auto stmt = conn.prepare_cached("DELETE FROM files WHERE dir = ?1 AND name = ?2 COLLATE BINARY");
    if (!stmt) return fail(stmt.error());
    if (auto b = (*stmt)->bind_int64(1, **parent_id); !b) return fail(b.error());
    if (auto b = (*stmt)->bind_text(2, name); !b) return fail(b.error());
    auto n = (*stmt)->run();
    if (!n) return n;
    removed += *n;
  }
  auto stmt = conn.prepare_cached(dirs_sql);
  if (!stmt) return fail(stmt.error());
  if (auto b = bind_subtree(**stmt, path); !b) return fail(b.error());
  if (auto n = (*stmt)->run(); !n) return fail(n.error());
  return removed;
}

}  // namespace ferrow::db
