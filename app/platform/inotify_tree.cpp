#include "app/platform/inotify_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/platform/sysfs.h"
#include "util/unicode.h"

namespace ferrow::app {

namespace sf = stream_flags;

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                           IN_EXCL_UNLINK;
// Folders found with links followed, so watched the same way: a root (the
// folder the user chose, which may be a link to it) and the folder on the
// way to a root that is not there. The events are kMask's, so that a folder
// also watched as part of the tree keeps what the tree needs.
constexpr uint32_t kFollowMask = kMask & ~IN_DONT_FOLLOW;
// A folder above a root: only its own move or deletion matters, and nothing
// else it sees wakes the reader. Added to whatever the folder is watched
// for already (it may be a folder of the tree too).
constexpr uint32_t kWayMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;

std::string join(std::string_view dir, std::string_view name) {
  std::string out = dir == "/" ? std::string() : std::string(dir);
  out += '/';
  out += name;
  return out;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string last_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_folder(const std::string& path, bool follow) {
  struct stat st{};
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode);
}

// The folder a path names, links followed; none when it names none.
std::optional<FolderId> folder_id(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Names of the folders directly in `path`, links not followed (but for
// `path` itself, with `follow`); empty when it cannot be listed. `self` gets
// the folder's own device and inode, read from the descriptor the listing
// opens anyway.
std::vector<std::string> subfolders(const std::string& path, bool follow, std::optional<FolderId>& self) {
  std::vector<std::string> out;
  self.reset();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return out;
  if (struct stat st{}; ::fstat(fd, &st) == 0) self = FolderId{st.st_dev, st.st_ino};
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return out;
  }
  while (dirent* e = readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st{};
      is_dir = fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) out.emplace_back(name);
  }
  return out;
}

uint32_t kind(uint32_t mask) { return (mask & IN_ISDIR) ? sf::kItemIsDir : sf::kItemIsFile; }

}  // namespace

std::optional<std::string> inotify_limit_text(int errnum, const std::string& proc_sys) {
  struct Setting {
    const char* name;
    const char* file;
  };
  // The system's setting, and the same limit of the user namespace the
  // process runs in, which a container may set lower.
  Setting system, user;
  if (errnum == ENOSPC) {
    system = {"fs.inotify.max_user_watches", "/fs/inotify/max_user_watches"};
    user = {"user.max_inotify_watches", "/user/max_inotify_watches"};
  } else if (errnum == EMFILE) {
    system = {"fs.inotify.max_user_instances", "/fs/inotify/max_user_instances"};
    user = {"user.max_inotify_instances", "/user/max_inotify_instances"};
  } else {
    return std::nullopt;
  }
  const auto system_value = sysfs::read_int(proc_sys + system.file);
  const auto user_value = sysfs::read_int(proc_sys + user.file);
  const bool user_lower = user_value && (!system_value || *user_value < *system_value);
  const Setting& binding = user_lower ? user : system;
  const auto value = user_lower ? user_value : system_value;
  std::string text = binding.name;
  text.append(" = ").append(value ? std::to_string(*value) : std::string(1, '?'));
  return text;
}

InotifyTree::InotifyTree(int fd, std::vector<std::string> roots, StreamFilter filter, Sink sink,
                         const std::atomic<bool>& running)
    : fd_(fd), roots_(std::move(roots)), filter_(std::move(filter)), sink_(std::move(sink)), running_(running) {
  struct stat st{};
  if (!filter_.supportDir.empty() && ::stat(filter_.supportDir.c_str(), &st) == 0) {
    support_ = FolderId{st.st_dev, st.st_ino};
  }
}

void InotifyTree::placeAll() {
  std::vector<Pending> queue;
  std::vector<std::string> folders, absent;
  for (const auto& root : roots_) {
    if (!root.starts_with('/')) continue;  // names no folder
    if (!filter_.supportDir.empty() && exclude::is_under(root, filter_.supportDir)) continue;
    if (is_folder(root, true)) {
      queue.push_back({root, {}, -1, 0});
      folders.push_back(root);
    } else {
      absent.push_back(root);
    }
  }
  // Every root first, in order, then the folders below: a folder two roots
  // reach is watched under the first root that names it, as the engine
  // reads it.
  walk(std::move(queue), nullptr);
  for (const auto& root : folders) {
    // Watched already when its own folder or a folder of another root's
    // tree, under its own path.
    if (!is_folder(root, false) || nodeAt(root) < 0) await(root, /*announce=*/false);
  }
  for (const auto& root : absent) await(root);
  placeWays();
}

void InotifyTree::await(const std::string& root, bool announce) {
  auto it = std::ranges::find(awaited_, root, &Awaited::root);
  if (it == awaited_.end()) {
    Awaited fresh;
    fresh.root = root;
    it = awaited_.insert(awaited_.end(), std::move(fresh));
  }
  if (seat(*it, announce)) awaited_.erase(it);
}

bool InotifyTree::seat(Awaited& a, bool announce) {
  a.recheck = false;
  ways_stale_ = true;
  for (;;) {
    const int old = std::exchange(a.wd, -1);
    const auto id = folder_id(a.root);
    const int node = rootNode(a.root);
    bool done = false;
    if (id) {
      // Placed anew when it has no watch, or its link names another folder.
      if (node < 0 || (a.placed && *a.placed != *id)) {
        if (node >= 0) unseat(a, node);
        walk({{a.root, {}, -1, 0}}, nullptr);
        joinOuterTree(a.root);
        if (announce && nodeAt(a.root) >= 0) report(a.root, sf::kMustScanSubDirs | sf::kItemCreated | sf::kItemIsDir);
      }
      a.placed = id;
      // A folder watched under its own name tells when it goes. A link, or
      // a root without a watch of its own (no right to read it, or the
      // folder of an earlier root), is watched for in the folder holding it.
      done = is_folder(a.root, false) && nodeAt(a.root) >= 0;
      if (!done) {
        a.folder = parent_of(a.root);
        a.next = last_name(a.root);
        a.wd = inotify_add_watch(fd_, a.folder.c_str(), kFollowMask);
      }
    } else {
      // A link that names no folder now: what it named is no longer the root.
      if (node >= 0) unseat(a, node);
      a.placed.reset();
      std::string below = a.root;
      std::string folder = parent_of(a.root);
      while (folder != "/" && !is_folder(folder, true)) {
        below = folder;
        folder = parent_of(folder);
      }
      a.next = last_name(below);
      a.folder = folder;
      // No room or no right to watch there: the root is noticed only when a
      // stream starts again.
      a.wd = inotify_add_watch(fd_, folder.c_str(), kFollowMask);
    }
    const bool shared = nodes_.contains(old) || ways_.contains(old) ||
                        std::ranges::any_of(awaited_, [&](const Awaited& other) {
                          return &other != &a && other.wd == old;
                        });
    if (old >= 0 && old != a.wd && !shared) inotify_rm_watch(fd_, old);
    if (done) return true;
    // A change between the look and the watch sent the new watch nothing:
    // look again.
    if (id) {
      if (a.wd < 0 || folder_id(a.root) == id) return false;
      continue;
    }
    const std::string next = join(a.folder, a.next);
    if (a.wd < 0 || !is_folder(next, true)) return false;
  }
}

// A root placed on its own, a folder where another root's tree would have
// reached it by the same path (once an earlier root that named it stops
// naming it, say), becomes that tree's folder, as the first walk makes it.
void InotifyTree::joinOuterTree(const std::string& root) {
  const int own = rootNode(root);
  if (own < 0 || root == "/" || !is_folder(root, false)) return;
  const int parent = nodeAt(parent_of(root));
  if (parent < 0 || parent == own) return;
  const std::string name = last_name(root);
  if (watchable(root, name, depthOf(parent) + 1)) adopt(own, parent, root, name);
}

// The root's watches go. A later root that names the same folder, and had
// no watch of its own for it, may have one now: every other root waited for
// is looked at again.
void InotifyTree::unseat(Awaited& a, int node) {
  removeSubtree(node);
  for (auto& other : awaited_) {
    if (&other != &a) other.recheck = true;
  }
}

// Before the event goes to the tree: whether it may have changed the way to
// a root waited for, or the root itself when that is a file.
void InotifyTree::noteAwaited(int wd, uint32_t mask, std::string_view name) {
  for (auto& a : awaited_) {
    if (a.wd != wd) continue;
    if (mask & IN_IGNORED) a.wd = -1;
    if (name.empty()) {
      if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) a.recheck = true;
      continue;
    }
    if (name != a.next) continue;
    a.recheck = true;
    const bool folder_arrived = (mask & IN_ISDIR) && (mask & (IN_CREATE | IN_MOVED_TO));
    if (a.folder == parent_of(a.root) && !folder_arrived) report(a.root, sf::kItemModified | kind(mask));
  }
}

int InotifyTree::rootNode(const std::string& root) const {
  for (const auto& [wd, node] : nodes_) {
    if (node.parent < 0 && node.name == root) return wd;
  }
  return -1;
}

int InotifyTree::nodeAt(const std::string& path) const {
  int at = -1;
  size_t root_size = 0;
  for (const auto& [wd, node] : nodes_) {
    if (node.parent < 0 && exclude::is_under(path, node.name) && (at < 0 || node.name.size() > root_size)) {
      at = wd;
      root_size = node.name.size();
    }
  }
  if (at < 0) return -1;
  size_t pos = root_size == 1 ? 0 : root_size;  // a root "/" is followed by no second "/"
  while (at >= 0 && pos < path.size()) {
    const size_t next = std::min(path.find('/', pos + 1), path.size());
    at = childNamed(at, std::string_view(path).substr(pos + 1, next - pos - 1));
    pos = next;
  }
  return at;
}

void InotifyTree::rewatch(const std::string& path) {
  const bool in_root = std::ranges::any_of(roots_, [&](const std::string& r) { return exclude::is_under(path, r); });
  if (!in_root || (!filter_.supportDir.empty() && exclude::is_under(path, filter_.supportDir))) return;
  const int own = rootNode(path);
  const int parent = path == "/" ? -1 : nodeAt(parent_of(path));
  // A root that is a folder inside another root's tree is that tree's
  // folder; one that is a link, or outside every tree, a root of its own.
  const bool a_root = std::ranges::find(roots_, path) != roots_.end();
  if (own >= 0 || (a_root && (parent < 0 || !is_folder(path, false)))) {
    if (own >= 0) removeSubtree(own);
    await(path, /*announce=*/true);
  } else if (parent >= 0) {
    const std::string name = last_name(path);
    if (const int old = childNamed(parent, name); old >= 0) removeSubtree(old);
    const int depth = depthOf(parent) + 1;
    if (watchable(path, name, depth)) walk({{parent_of(path), name, parent, depth}}, nullptr);
  }
  report(path, sf::kMustScanSubDirs);
  if (ways_stale_) placeWays();
}

bool InotifyTree::watchable(const std::string& path, std::string_view name, int depth) const {
  if (filter_.maxDepth >= 0 && depth > filter_.maxDepth) return false;
  if (!unicode::is_valid_utf8(name)) return false;
  if (!filter_.supportDir.empty() && exclude::is_under(path, filter_.supportDir)) return false;
  if (!filter_.rules) return true;
  const exclude::Rules& r = *filter_.rules;
  return !r.name_excluded(name, true) && !r.path_excluded(path) && !r.is_package(name) && !r.is_cache_dir(path);
}

bool InotifyTree::walk(std::vector<Pending> queue, std::unordered_set<int>* visited) {
  // A plain vector read front to back: breadth first, and the unwalked rest
  // is at hand when the limit ends the walk.
  for (size_t next = 0; next < queue.size(); ++next) {
    if (!running_.load()) return true;
    const Pending p = std::move(queue[next]);  // the pushes below may move the queue
    const bool root = p.parent_wd < 0;
    std::string path = root ? p.parent_path : join(p.parent_path, p.name);
    const int wd = inotify_add_watch(fd_, path.c_str(), root ? kFollowMask : kMask);
    if (wd < 0) {
      if (errno != ENOSPC) continue;  // gone, not a folder, or not ours to read
      if (!limit_told_) {
        limit_told_ = true;
        if (auto text = inotify_limit_text(ENOSPC)) sink_.limit(*text);
      }
      dropped(path);
      for (size_t rest = next + 1; rest < queue.size(); ++rest) {
        const Pending& q = queue[rest];
        dropped(q.parent_wd < 0 ? q.parent_path : join(q.parent_path, q.name));
      }
      return false;
    }
    if (visited ? !visited->insert(wd).second : nodes_.contains(wd)) {
      if (!root) adopt(wd, p.parent_wd, path, p.name);
      continue;
    }
    std::optional<FolderId> self;
    std::vector<std::string> children = subfolders(path, root, self);
    if (support_ && self == support_) {
      // The support folder reached by another way in (a bind mount): its
      // writes are the index's own.
      inotify_rm_watch(fd_, wd);
      continue;
    }
    nodes_[wd] = Node{p.parent_wd, p.parent_wd < 0 ? path : p.name};
    if (root) keepRootId(wd, self ? self : folder_id(path));
    for (auto& child : children) {
      std::string child_path = join(path, child);
      if (watchable(child_path, child, p.depth + 1)) queue.push_back({path, std::move(child), wd, p.depth + 1});
    }
  }
  return true;
}

void InotifyTree::dropped(const std::string& path) {
  if (dropped_.insert(path).second) report(path, sf::kUserDropped);
}

std::optional<std::string> InotifyTree::pathOf(int wd) const {
  std::vector<const Node*> chain;
  for (int at = wd;;) {
    auto it = nodes_.find(at);
    if (it == nodes_.end()) return std::nullopt;  // an orphan: its folder went
    chain.push_back(&it->second);
    if (it->second.parent < 0) break;
    at = it->second.parent;
    if (chain.size() > nodes_.size()) return std::nullopt;
  }
  std::string path = chain.back()->name;
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) path = join(path, (*it)->name);
  return path;
}

int InotifyTree::depthOf(int wd) const {
  int depth = 0;
  for (auto it = nodes_.find(wd); it != nodes_.end() && it->second.parent >= 0; it = nodes_.find(it->second.parent)) {
    ++depth;
  }
  return depth;
}

int InotifyTree::childNamed(int parent_wd, std::string_view name) const {
  for (const auto& [wd, node] : nodes_) {
    if (node.parent == parent_wd && node.name == name) return wd;
  }
  return -1;
}

void InotifyTree::removeSubtree(int top) {
  std::vector<int> doomed;
  for (const auto& [wd, node] : nodes_) {
    for (int at = wd;;) {
      if (at == top) {
        doomed.push_back(wd);
        break;
      }
      auto it = nodes_.find(at);
      if (it == nodes_.end() || it->second.parent < 0) break;
      at = it->second.parent;
    }
  }
  for (int wd : doomed) {
    inotify_rm_watch(fd_, wd);
    nodes_.erase(wd);
    if (root_ids_.erase(wd) > 0) ways_stale_ = true;
  }
}

void InotifyTree::process(std::span<const char> records) {
  size_t at = 0;
  while (at + sizeof(inotify_event) <= records.size()) {
    inotify_event ev;
    std::memcpy(&ev, records.data() + at, sizeof ev);
    const char* name_at = records.data() + at + sizeof ev;
    at += sizeof ev + ev.len;
    if (at > records.size()) break;
    if (ev.mask & IN_Q_OVERFLOW) {
      resync();
      continue;
    }
    std::string_view name(name_at, ev.len ? strnlen(name_at, ev.len) : 0);
    if (!ways_.empty()) noteWay(ev.wd, ev.mask, name);
    if (!awaited_.empty()) noteAwaited(ev.wd, ev.mask, name);
    if (name.empty()) {
      handleSelf(ev.wd, ev.mask);
    } else {
      handle(ev.wd, ev.mask, ev.cookie, name);
    }
  }
}

void InotifyTree::handleSelf(int wd, uint32_t mask) {
  if (mask & (IN_IGNORED | IN_UNMOUNT)) {
    nodes_.erase(wd);
    if (root_ids_.erase(wd) > 0) ways_stale_ = true;
    return;
  }
  auto it = nodes_.find(wd);
  if (it == nodes_.end() || it->second.parent >= 0) return;  // the parent folder reports it
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // Reported as its parent folder would report it, then waited for.
    const std::string root = it->second.name;
    report(root, ((mask & IN_MOVE_SELF) ? sf::kItemRenamed : sf::kItemRemoved) | sf::kItemIsDir);
    // A moved root's watches would name the old place.
    if (mask & IN_MOVE_SELF) removeSubtree(wd);
    await(root, /*announce=*/true);
  }
}

void InotifyTree::handle(int wd, uint32_t mask, uint32_t cookie, std::string_view name) {
  auto dir = pathOf(wd);
  if (!dir) return;
  const bool is_dir = (mask & IN_ISDIR) != 0;
  const std::string path = join(*dir, name);
  const bool valid = unicode::is_valid_utf8(name);
  // The engine cannot name such an entry, nor anything below it: all it
  // stores of it is the folder's listing, which changes only when the entry
  // comes or goes. The folder alone is read then, not what is below it.
  if (!valid && (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))) {
    report(*dir, sf::kItemModified | sf::kItemIsDir);
  }
  if (mask & IN_MOVED_FROM) return movedFrom(wd, path, cookie, name, is_dir);
  if (mask & IN_MOVED_TO) return movedTo(wd, path, cookie, name, is_dir);
  if (mask & IN_CREATE) {
    if (is_dir) return arrived(wd, path, name);
    if (valid) report(path, sf::kItemCreated | sf::kItemIsFile);
    return;
  }
  if (!valid) return;
  if (mask & IN_DELETE) return report(path, sf::kItemRemoved | kind(mask));
  if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) return report(path, sf::kItemModified | kind(mask));
  if (mask & IN_ATTRIB) {
    if (is_dir) attributesChanged(wd, path, name);
    return report(path, sf::kItemInodeMetaMod | kind(mask));
  }
}

// A folder without a watch whose permissions may have changed: one it could
// not be given, having no right to read it, is watched now if it can be, and
// read whole, since nothing in it was reported before.
void InotifyTree::attributesChanged(int parent_wd, const std::string& path, std::string_view name) {
  // The kernel answers a folder watched already with its descriptor, sooner
  // than a look through every watch would; the mask is only added to.
  const int probe = inotify_add_watch(fd_, path.c_str(), kMask | IN_MASK_ADD);
  if (probe < 0 || nodes_.contains(probe)) return;  // still no right to read it, or watched
  if (awaitedWatch(probe)) return;
  inotify_rm_watch(fd_, probe);  // placed again below, with what is under it, if the filter takes it
  const int depth = depthOf(parent_wd) + 1;
  if (!watchable(path, name, depth)) return;
  walk({{parent_of(path), std::string(name), parent_wd, depth}}, nullptr);
  if (childNamed(parent_wd, name) >= 0) report(path, sf::kMustScanSubDirs | sf::kItemIsDir);
}

// A folder created or moved in from outside: watched with its subtree, and
// read whole by the engine, since entries made before the watches are not
// reported one by one.
void InotifyTree::arrived(int parent_wd, const std::string& path, std::string_view name) {
  if (!unicode::is_valid_utf8(name)) return;
  report(path, sf::kMustScanSubDirs | sf::kItemCreated | sf::kItemIsDir);
  const int depth = depthOf(parent_wd) + 1;
  if (!watchable(path, name, depth)) return;
  walk({{parent_of(path), std::string(name), parent_wd, depth}}, nullptr);
}

void InotifyTree::movedFrom(int wd, const std::string& path, uint32_t cookie, std::string_view name, bool is_dir) {
  if (unicode::is_valid_utf8(name)) report(path, sf::kItemRenamed | (is_dir ? sf::kItemIsDir : sf::kItemIsFile));
  if (is_dir) departed_[cookie] = Departed{childNamed(wd, name), path};
}

void InotifyTree::movedTo(int wd, const std::string& path, uint32_t cookie, std::string_view name, bool is_dir) {
  if (!is_dir) {
    if (unicode::is_valid_utf8(name)) report(path, sf::kItemRenamed | sf::kItemIsFile);
    return;
  }
  auto from = departed_.find(cookie);
  if (from == departed_.end()) return arrived(wd, path, name);
  const Departed moved = std::move(from->second);
  departed_.erase(from);
  if (unicode::is_valid_utf8(name)) report(path, sf::kMustScanSubDirs | sf::kItemRenamed | sf::kItemIsDir);
  if (unicode::is_valid_utf8(moved.path)) report(moved.path, sf::kMustScanSubDirs | sf::kItemRenamed | sf::kItemIsDir);
  const int depth = depthOf(wd) + 1;
  const bool keep = watchable(path, name, depth);
  if (moved.wd < 0) {
    if (keep) walk({{parent_of(path), std::string(name), wd, depth}}, nullptr);
  } else if (keep) {
    nodes_[moved.wd] = Node{wd, std::string(name)};
  } else {
    removeSubtree(moved.wd);
  }
}

void InotifyTree::settle() {
  settleMoves();
  if (std::exchange(ways_moved_, false)) checkRoots();
  settleAwaited();
  if (ways_stale_) placeWays();
}

// A root looked at may ask for another to be looked at (unseat); each pass
// leaves a root named as it found it, so a few passes end it.
void InotifyTree::settleAwaited() {
  for (size_t pass = 0; pass <= awaited_.size(); ++pass) {
    bool again = false;
    for (auto it = awaited_.begin(); it != awaited_.end();) {
      if (!it->recheck) {
        ++it;
        continue;
      }
      again = true;
      it = seat(*it, /*announce=*/true) ? awaited_.erase(it) : it + 1;
    }
    if (!again) return;
  }
}

void InotifyTree::settleMoves() {
  for (auto& [cookie, moved] : departed_) {
    if (moved.wd >= 0) removeSubtree(moved.wd);
  }
  departed_.clear();
}

// After an overflow nothing is known of what changed: walk every root again,
// keep the watches found (at the place found), add the missing ones and drop
// those of folders no longer there.
void InotifyTree::resync() {
  settleMoves();
  for (auto& a : awaited_) a.recheck = true;
  ways_moved_ = true;  // a move above a root may be among what was lost
  std::vector<Pending> queue;
  for (const auto& root : roots_) {
    if (!filter_.supportDir.empty() && exclude::is_under(root, filter_.supportDir)) continue;
    queue.push_back({root, {}, -1, 0});
  }
  std::unordered_set<int> visited;
  if (walk(std::move(queue), &visited) && running_.load()) {
    std::vector<int> gone;
    for (const auto& [wd, node] : nodes_) {
      if (!visited.contains(wd)) gone.push_back(wd);
    }
    for (int wd : gone) {
      inotify_rm_watch(fd_, wd);
      nodes_.erase(wd);
      root_ids_.erase(wd);
    }
  }
  for (const auto& root : roots_) report(root, sf::kKernelDropped);
}

// ---- roots inside roots, and the folders above the roots ----------------------

void InotifyTree::adopt(int wd, int parent_wd, const std::string& path, std::string_view name) {
  auto it = nodes_.find(wd);
  // Only the root itself, reached by its own path: a bind mount showing a
  // root elsewhere (or inside itself) stays as it is.
  if (it == nodes_.end() || it->second.parent >= 0 || it->second.name != path || wd == parent_wd) return;
  it->second = Node{parent_wd, std::string(name)};
  root_ids_.erase(wd);
  ways_stale_ = true;
}

void InotifyTree::keepRootId(int wd, std::optional<FolderId> id) {
  if (id) root_ids_[wd] = *id;
  ways_stale_ = true;
}

bool InotifyTree::awaitedWatch(int wd) const {
  return std::ranges::any_of(awaited_, [&](const Awaited& a) { return a.wd == wd; });
}

void InotifyTree::noteWay(int wd, uint32_t mask, std::string_view name) {
  if (!name.empty() || !(mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT))) return;
  if (!ways_.contains(wd)) return;
  if (mask & IN_IGNORED) {
    // Dropped with a folder of the tree, or gone: placed again.
    ways_.erase(wd);
    ways_stale_ = true;
  }
  ways_moved_ = true;
}

// Each folder above a root node (by its path, and by the folder it names
// when that is reached through a link), and above the folder a root is
// waited for from, up to "/". Watches no longer needed go unless the tree
// or a wait holds them too.
void InotifyTree::placeWays() {
  ways_stale_ = false;
  std::unordered_set<std::string> above;
  auto climb = [&](const std::string& from) {
    for (std::string up = from; up != "/";) {
      up = parent_of(up);
      if (!above.insert(up).second) break;  // the rest is in already
    }
  };
  for (const auto& [wd, node] : nodes_) {
    if (node.parent < 0 && node.name.starts_with('/')) {
      climb(node.name);
      // A root reached through a link goes too when a folder above the one
      // it links to moves.
      std::error_code ec;
      const std::string real = std::filesystem::canonical(node.name, ec).string();
      if (!ec && real != node.name) climb(real);
    }
  }
  for (const auto& a : awaited_) {
    if (a.wd >= 0) climb(a.folder);
  }
  std::unordered_set<int> now;
  for (const auto& folder : above) {
    int wd = inotify_add_watch(fd_, folder.c_str(), kWayMask);
    // Only a way now (a wait from there has ended, say): what else it was
    // watched for would wake the reader for nothing.
    if (wd >= 0 && !nodes_.contains(wd) && !awaitedWatch(wd)) {
      wd = inotify_add_watch(fd_, folder.c_str(), kWayMask & ~IN_MASK_ADD);
    }
    if (wd >= 0) now.insert(wd);
  }
  for (int wd : ways_) {
    if (!now.contains(wd) && !nodes_.contains(wd) && !awaitedWatch(wd)) inotify_rm_watch(fd_, wd);
  }
  ways_ = std::move(now);
}

// A folder above some root moved or went: a root whose path no longer leads
// to the folder it watches went too. Its watches name another place now; it
// is waited for at its path, as a deleted root is.
void InotifyTree::checkRoots() {
  std::vector<std::pair<int, std::string>> went;
  for (const auto& [wd, node] : nodes_) {
    if (node.parent >= 0) continue;
    auto id = root_ids_.find(wd);
    if (id == root_ids_.end()) continue;
    // Through a link too: a root that is one is watched through it.
    const bool same = folder_id(node.name) == id->second;
    if (!same) went.emplace_back(wd, node.name);
  }
  for (const auto& [wd, root] : went) {
    report(root, sf::kItemRemoved | sf::kItemIsDir);
    removeSubtree(wd);
    await(root);
  }
  // The folders waited from may have moved as well.
  for (auto& a : awaited_) a.recheck = true;
}

}  // namespace ferrow::app
