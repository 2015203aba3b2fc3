/*
 * Keeps a tree of files as a flat map from full path to node, where a folder's node also lists its
 * children's names in the order they were added. The add methods fill a node and then hook its
 * name into the parent's listing, creating missing parents on the way. Injected failures live in
 * maps of their own, keyed by path, so they can be set before a node exists and stay with the path
 * when the node is moved or removed. lstat and list_dir consult those maps before the tree.
 */
#include "support/fake_fs.h"

#include <algorithm>
#include <cerrno>

namespace ferrow::testing {

using platform::FileStatus;
using platform::FileType;
using platform::OsResult;

namespace {
// "/a/b" gives "/a", while "/a" and a name without a slash both give "/", so climbing from parent
// to parent ends at the root.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

void FakeFileSystem::attach(const std::string& path) {
  // The root is listed nowhere; returning here also ends the recursion through add_dir that
  // creates missing ancestors.
  if (path == "/") return;
  std::string parent = parent_of(path);
  if (!nodes_.contains(parent)) add_dir(parent);
  auto& kids = nodes_[parent].children;
  std::string name = path.substr(path.rfind('/') + 1);
  // Adding a path again updates its node but must not list its name twice.
  if (std::find(kids.begin(), kids.end(), name) == kids.end()) kids.push_back(name);
}

void FakeFileSystem::add_dir(const std::string& path, int64_t mtime_secs, uint64_t ino) {
  auto& n = nodes_[path];
  n.status.type = FileType::kDirectory;
  n.status.mtime_secs = mtime_secs;
  n.status.dev = 1;
  // Zero asks for a fresh inode number, counted up from 1000; a test that passes the same number
  // for two paths makes them look like one file.
  n.status.ino = ino ? ino : next_ino_++;
  attach(path);
}

void FakeFileSystem::add_file(const std::string& path, int64_t size_bytes, int64_t mtime_secs, uint64_t ino) {
  auto& n = nodes_[path];
  n.status.type = FileType::kRegular;
  n.status.size_bytes = size_bytes;
  n.status.mtime_secs = mtime_secs;
  n.status.dev = 1;
  n.status.ino = ino ? ino : next_ino_++;
  attach(path);
}

void FakeFileSystem::add_symlink(const std::string& path, const std::string& target) {
  auto& n = nodes_[path];
  n.status.type = FileType::kSymlink;
  n.status.size_bytes = static_cast<int64_t>(target.size());
  n.status.dev = 1;
  n.status.ino = next_ino_++;
  n.link_target = target;
  attach(path);
}

void FakeFileSystem::fail_lstat(const std::string& path, int errnum) { lstat_errors_[path] = errnum; }
void FakeFileSystem::fail_list(const std::string& path, int errnum) { list_errors_[path] = errnum; }
void FakeFileSystem::truncate_list(const std::string& path, size_t count) { truncated_[path] = count; }

void FakeFileSystem::clear_failures(const std::string& path) {
  lstat_errors_.erase(path);
  list_errors_.erase(path);
  truncated_.erase(path);
}

void FakeFileSystem::remove(const std::string& path) {
  std::string prefix = path + "/";
  // Everything below a folder is contiguous in the sorted map. The slash in the prefix matters:
  // "/a-b" sorts between "/a" and "/a/x" but is not below "/a".
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);) {
    it = nodes_.erase(it);
  }
  nodes_.erase(path);
  auto it = nodes_.find(parent_of(path));
  if (it == nodes_.end()) return;
  auto& kids = it->second.children;
  kids.erase(std::remove(kids.begin(), kids.end(), path.substr(path.rfind('/') + 1)), kids.end());
}

void FakeFileSystem::move(const std::string& from, const std::string& to) {
  std::string prefix = from + "/";
  std::vector<std::pair<std::string, Node>> moved;
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
    // Moving "/a" to "/b" turns "/a/x/y" into "/b" plus "/x/y". The nodes are copied because
    // remove erases the originals.
    moved.emplace_back(to + it->first.substr(from.size()), it->second);
  }
  // Throws std::out_of_range when from does not exist, before anything has changed.
  Node self = nodes_.at(from);
  remove(from);
  nodes_[to] = std::move(self);
  attach(to);
  // These need no attach: the names of the children travelled inside their parents' nodes.
  for (auto& [path, node] : moved) nodes_[path] = std::move(node);
}

FileStatus* FakeFileSystem::status(const std::string& path) {
  auto it = nodes_.find(path);
  // The pointer leads into the map, so a test can edit the status in place; it holds until that
  // path is removed or moved.
  return it == nodes_.end() ? nullptr : &it->second.status;
}

OsResult<FileStatus> FakeFileSystem::lstat(const std::string& path) const {
  if (auto e = lstat_errors_.find(path); e != lstat_errors_.end()) return std::unexpected(e->second);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return std::unexpected(ENOENT);
  return it->second.status;
}

OsResult<FileStatus> FakeFileSystem::stat(const std::string& path) const {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    auto st = lstat(p);
    if (!st) return st;
    if (st->type != FileType::kSymlink) return st;
    // The target is used as a map key as it stands, so it must be spelled like the path its node
    // was added under. A loop of links runs out of hops and ends in ELOOP.
    p = nodes_.at(p).link_target;
  }
  return std::unexpected(ELOOP);
}

OsResult<std::unique_ptr<platform::OpenDir>> FakeFileSystem::open_dir_following(const std::string& path) const {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    auto it = nodes_.find(p);
    // The chain is walked in the map itself, so unlike in stat an error injected with fail_lstat
    // does not stop it.
    if (it == nodes_.end() || it->second.status.type != FileType::kSymlink) return FileSystem::open_dir(p);
    p = it->second.link_target;
  }
  return std::unexpected(ELOOP);
}

OsResult<std::vector<std::string>> FakeFileSystem::list_dir(const std::string& path) const {
  if (auto e = list_errors_.find(path); e != list_errors_.end()) return std::unexpected(e->second);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return std::unexpected(ENOENT);
  if (it->second.status.type != FileType::kDirectory) return std::unexpected(ENOTDIR);
  std::vector<std::string> names = it->second.children;
  // A cut listing still counts as a success: a, b, c with a count of 2 gives a, b. A count at or
  // above the size changes nothing.
  if (auto t = truncated_.find(path); t != truncated_.end() && t->second < names.size()) {
    names.resize(t->second);
  }
  return names;
}

}  // namespace ferrow::testing
