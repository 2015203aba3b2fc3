#include "db/walker.h"

#include <algorithm>
#include <cerrno>

#include "platform/os_error.h"
#include "util/unicode.h"

namespace ferrow::db {

namespace {

std::string drive_stopped_message(const std::string& path, int errnum) {
  return path + ": " + platform::os_error_text(errnum) + ": the drive stopped answering, scan stopped";
}

}  // namespace

platform::OsResult<platform::FileStatus> root_status(const platform::FileSystem& fs, const std::string& root) {
  auto st = fs.lstat(root);
  if (!st || st->type != platform::FileType::kSymlink) return st;
  auto target = fs.stat(root);
  if (target) return target->type == platform::FileType::kDirectory ? target : st;
  const int err = target.error();
  return err == ENOENT || err == ENOTDIR || err == ELOOP ? st : target;
}

RootFolders::RootFolders(const std::vector<std::string>& roots, const platform::FileSystem& fs) {
  for (const auto& root : roots) {
    if (!root.starts_with('/')) continue;
    auto st = root_status(fs, root);
    if (!st || st->type != platform::FileType::kDirectory) continue;
    if (const std::string* first = owner(st->dev, st->ino)) {
      if (*first != root) shadowed_.push_back(root);
      continue;
    }
    folders_.push_back({st->dev, st->ino, root});
  }
}

const std::string* RootFolders::owner(uint64_t dev, uint64_t ino) const {
  for (const Folder& f : folders_) {
    if (f.dev == dev && f.ino == ino) return &f.root;
  }
  return nullptr;
}

bool RootFolders::owned_elsewhere(const std::string& path, const platform::FileStatus& status) const {
  if (status.type != platform::FileType::kDirectory) return false;
  const std::string* root = owner(status.dev, status.ino);
  return root && *root != path;
}

bool RootFolders::shadowed(const std::string& root) const {
  return std::find(shadowed_.begin(), shadowed_.end(), root) != shadowed_.end();
}

Walker::Walker(const exclude::Rules& rules, const std::atomic<bool>& cancel, int64_t generation,
               uint32_t cpu_target_percent, Io io)
    : root_folders(rules.roots, io.fs),
      throttle(cpu_target_percent, io.clock),
      rules(rules),
      cancel(cancel),
      generation(generation),
      base_percent(bound_percent(cpu_target_percent)),
      io(io) {
  throttle.cancel = &cancel;  // a cancelled walk does not sleep on
}

Status Walker::walk(Connection& conn, const std::string& root, bool recursive) {
  const bool external = is_external_path(root);
  throttle.percent = external ? std::min(base_percent, kExternalCpuPercent) : base_percent;
  batch = external ? std::min(base_batch, kExternalBatchEntries) : base_batch;
  Status result = walk_tree(conn, root, recursive);
  folder_rows.clear();
  if (!result) {
    inserts.clear();
    if (conn.in_transaction()) (void)conn.exec("ROLLBACK");
  }
  throttle.percent = base_percent;
  batch = base_batch;
  return result;
}

Status Walker::walk_tree(Connection& conn, const std::string& root, bool recursive) {
  cache.clear();
  std::vector<Folder> stack;
  Folder top;
  top.path = root;
  top.follow = is_root(root);
  stack.push_back(std::move(top));
  if (auto s = conn.exec(kBeginWrite); !s) return s;
  size_t in_batch = 0;
  bool stop = false;
  while (!stack.empty() && !stop) {
    Folder dir = std::move(stack.back());
    stack.pop_back();
    if (cancel.load()) {
      counts.cancelled = true;
      break;
    }
    if (drive_stopped) break;
    std::shared_ptr<platform::OpenDir> listed = list(dir);
    if (!listed) continue;
    dir.parent.reset();
    if (auto s = enter(conn, dir); !s) return s;
    // The folder stays open while its subfolders wait on the stack; its names
    // need not.
    const std::vector<std::string> names = std::move(listed->names);
    for (const std::string& raw : names) {
      auto step = visit(conn, listed, dir, raw, recursive, stack);
      if (!step) return fail(step.error());
      if (*step == Step::kStop) {
        stop = true;
        break;
      }
      if (*step == Step::kSkipped) continue;
      if (++in_batch >= std::max<size_t>(batch, 1)) {
        if (auto s = next_batch(conn); !s) return s;
        in_batch = 0;
      }
    }
  }
  if (auto s = write_held(conn); !s) return s;
  return conn.exec("COMMIT");
}

Status Walker::next_batch(Connection& conn) {
  if (auto s = write_held(conn); !s) return s;
  if (auto s = conn.exec("COMMIT"); !s) return s;
  throttle.tick();
  return conn.exec(kBeginWrite);
}

Status Walker::write_held(Connection& conn) {
  if (auto s = folder_rows.flush(conn, generation); !s) return s;
  return inserts.flush(conn);
}

// Stamps what the last folder left unchanged, then reads the rows of dir, when
// it has any and stores its entries.
Status Walker::enter(Connection& conn, const Folder& dir) {
  if (auto s = folder_rows.flush(conn, generation); !s) return s;
  folder_rows.clear();
  // Into an index that held no rows, every folder is new: nothing to read.
  if (dir.passage || !look_for_moves) return {};
  auto id = cache.get(conn, dir.path);
  if (!id) return fail(id.error());
  if (!*id) return {};
  return folder_rows.load(conn, **id);
}

// Opens and lists dir, its names sorted by raw bytes. Null when the folder
// is to be skipped: unreadable for lack of permission (silently), failed
// (counted, and reported while there is room), or on a drive that stopped
// answering.
std::shared_ptr<platform::OpenDir> Walker::list(const Folder& folder) {
  const std::string& dir = folder.path;
  auto listed = folder.follow   ? io.fs.open_dir_following(dir)
                : folder.parent ? io.fs.open_dir_in(*folder.parent, folder.name)
                                : io.fs.open_dir(dir);
  if (!listed) {
    int err = listed.error();
    if (platform::is_permission_error(err)) return nullptr;
    ++counts.errors;
    if (platform::is_drive_gone_error(err)) {
      drive_stopped = true;
      messages.push_back(drive_stopped_message(dir, err));
    } else if (messages.size() < kMaxMessages) {
      messages.push_back(dir + ": " + platform::os_error_text(err));
    }
    return nullptr;
  }
  std::stable_sort((*listed)->names.begin(), (*listed)->names.end());
  return std::move(*listed);
}

Result<Walker::Step> Walker::visit(Connection& conn, const std::shared_ptr<const platform::OpenDir>& open_dir,
                                   const Folder& dir, const std::string& raw_name, bool recursive,
                                   std::vector<Folder>& stack) {
  std::string name = unicode::lossy_utf8(raw_name);
  std::string path = join_path(dir.path, name);
  auto st = open_dir->lstat(name);
  if (!st) {
    if (!platform::is_drive_gone_error(st.error())) return Step::kSkipped;
    drive_stopped = true;
    messages.push_back(drive_stopped_message(path, st.error()));
    return Step::kStop;
  }
  bool follow = false;
  if (st->type == platform::FileType::kSymlink) {
    if (auto target = linked_root(*open_dir, name, path)) {
      st = *target;
      follow = true;
    }
  }
  const bool is_dir = st->type == platform::FileType::kDirectory;
  // The index's own files reached by another way in, such as a bind mount
  // of their folder: never stored, whatever the roots say.
  if (!is_dir && rules.is_index_file(st->dev, st->ino)) return Step::kSkipped;
  // A root is stored and entered whatever the rules say of its name or place,
  // as when it is walked on its own. A root the user put inside a folder the
  // rules leave out is reached through it; that folder stays out of the index.
  const bool left_out = dir.passage || rules.name_excluded(name, is_dir) || rules.path_excluded(path);
  const bool root = (is_dir || left_out) && is_root(path);
  auto child = [&](bool passage) {
    // Through a link, a folder is opened by its path.
    const bool by_parent = !follow && dir.depth < kOpenParents;
    return Folder{std::move(path), passage, by_parent ? open_dir : nullptr, name, dir.depth + 1, follow};
  };
  if (left_out && !root) {
    if (is_dir && recursive && leads_to_root(path)) stack.push_back(child(true));
    return Step::kSkipped;
  }
  const Entry entry = Entry::from_meta(path, *st);
  Result<Outcome> outcome = Outcome::kUnchanged;
  if (!folder_rows.take_unchanged(entry)) {
    outcome = upsert_cached(conn, entry, generation, cache, io.fs, &inserts, &counts.removed, look_for_moves);
    if (!outcome) return fail(outcome.error());
  }
  count_outcome(counts, *outcome);
  if (!is_dir) {
    ++counts.files;
    return Step::kStored;
  }
  ++counts.dirs;
  if (root_folders.owned_elsewhere(entry.path, *st)) return Step::kStored;
  const bool wanted = recursive || *outcome == Outcome::kInserted;
  if (wanted && (root || (!rules.is_package(name) && !rules.is_cache_dir(*open_dir, name, io.fs)))) {
    stack.push_back(child(false));
  } else if (recursive && leads_to_root(path)) {
    stack.push_back(child(true));  // a package or cache-tagged folder holding a root
  }
  return Step::kStored;
}

bool Walker::is_root(const std::string& path) const {
  return std::find(rules.roots.begin(), rules.roots.end(), path) != rules.roots.end();
}

std::optional<platform::FileStatus> Walker::linked_root(const platform::OpenDir& open_dir, const std::string& name,
                                                        const std::string& path) const {
  if (!is_root(path)) return std::nullopt;  // links inside a root are never followed
  auto target = io.fs.stat_in(open_dir, name);
  if (!target || target->type != platform::FileType::kDirectory) return std::nullopt;
  return *target;
}

// Some root lies strictly below path.
bool Walker::leads_to_root(const std::string& path) const {
  return std::any_of(rules.roots.begin(), rules.roots.end(),
                     [&](const std::string& r) { return r != path && exclude::is_under(r, path); });
}

}  // namespace ferrow::db
