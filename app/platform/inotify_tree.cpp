#include "app/platform/inotify_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/platform/sysfs.h"
#include "util/unicode.h"

namespace ferrow::app {

namespace sf = stream_flags;

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                           IN_EXCL_UNLINK;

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

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Names of the folders directly in `path`, links not followed; empty when
// it cannot be listed.
std::vector<std::string> subfolders(const std::string& path) {
  std::vector<std::string> out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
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
    : fd_(fd), roots_(std::move(roots)), filter_(std::move(filter)), sink_(std::move(sink)), running_(running) {}

void InotifyTree::placeAll() {
  std::vector<Pending> queue;
  for (const auto& root : roots_) {
    if (!filter_.supportDir.empty() && exclude::is_under(root, filter_.supportDir)) continue;
    queue.push_back({root, {}, -1, 0});
  }
  walk(std::move(queue), nullptr);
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
    std::string path = p.parent_wd < 0 ? p.parent_path : join(p.parent_path, p.name);
    const int wd = inotify_add_watch(fd_, path.c_str(), kMask);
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
    if (visited ? !visited->insert(wd).second : nodes_.contains(wd)) continue;
    nodes_[wd] = Node{p.parent_wd, p.parent_wd < 0 ? path : p.name};
    for (auto& child : subfolders(path)) {
      std::string child_path = join(path, child);
      if (watchable(child_path, child, p.depth + 1)) queue.push_back({path, std::move(child), wd, p.depth + 1});
    }
  }
  return true;
}

void InotifyTree::dropped(const std::string& path) {
  if (dropped_.insert(path).second) emit(path, sf::kUserDropped);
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
    return;
  }
  auto it = nodes_.find(wd);
  if (it == nodes_.end() || it->second.parent >= 0) return;  // the parent folder reports it
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    emit(it->second.name, sf::kRootChanged);
    // A moved root's watches would name the old place.
    if (mask & IN_MOVE_SELF) removeSubtree(wd);
  }
}

void InotifyTree::handle(int wd, uint32_t mask, uint32_t cookie, std::string_view name) {
  auto dir = pathOf(wd);
  if (!dir) return;
  const bool is_dir = (mask & IN_ISDIR) != 0;
  const std::string path = join(*dir, name);
  if (!unicode::is_valid_utf8(name)) {
    // The engine cannot name the entry; it reads the nearest folder it can.
    std::string nearest = *dir;
    while (nearest != "/" && !unicode::is_valid_utf8(nearest)) nearest = parent_of(nearest);
    emit(nearest, sf::kMustScanSubDirs);
  }
  if (mask & IN_MOVED_FROM) return movedFrom(wd, path, cookie, name, is_dir);
  if (mask & IN_MOVED_TO) return movedTo(wd, path, cookie, name, is_dir);
  const bool valid = unicode::is_valid_utf8(name);
  if (mask & IN_CREATE) {
    if (is_dir) return arrived(wd, path, name);
    if (valid) emit(path, sf::kItemCreated | sf::kItemIsFile);
    return;
  }
  if (!valid) return;
  if (mask & IN_DELETE) return emit(path, sf::kItemRemoved | kind(mask));
  if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) return emit(path, sf::kItemModified | kind(mask));
  if (mask & IN_ATTRIB) return emit(path, sf::kItemInodeMetaMod | kind(mask));
}

// A folder created or moved in from outside: watched with its subtree, and
// read whole by the engine, since entries made before the watches are not
// reported one by one.
void InotifyTree::arrived(int parent_wd, const std::string& path, std::string_view name) {
  if (!unicode::is_valid_utf8(name)) return;
  emit(path, sf::kMustScanSubDirs | sf::kItemCreated | sf::kItemIsDir);
  const int depth = depthOf(parent_wd) + 1;
  if (!watchable(path, name, depth)) return;
  walk({{parent_of(path), std::string(name), parent_wd, depth}}, nullptr);
}

void InotifyTree::movedFrom(int wd, const std::string& path, uint32_t cookie, std::string_view name, bool is_dir) {
  if (unicode::is_valid_utf8(name)) emit(path, sf::kItemRenamed | (is_dir ? sf::kItemIsDir : sf::kItemIsFile));
  if (is_dir) departed_[cookie] = Departed{childNamed(wd, name), path};
}

void InotifyTree::movedTo(int wd, const std::string& path, uint32_t cookie, std::string_view name, bool is_dir) {
  if (!is_dir) {
    if (unicode::is_valid_utf8(name)) emit(path, sf::kItemRenamed | sf::kItemIsFile);
    return;
  }
  auto from = departed_.find(cookie);
  if (from == departed_.end()) return arrived(wd, path, name);
  const Departed moved = std::move(from->second);
  departed_.erase(from);
  if (unicode::is_valid_utf8(name)) emit(path, sf::kMustScanSubDirs | sf::kItemRenamed | sf::kItemIsDir);
  emit(moved.path, sf::kMustScanSubDirs | sf::kItemRenamed | sf::kItemIsDir);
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
    }
  }
  for (const auto& root : roots_) emit(root, sf::kKernelDropped);
}

}  // namespace ferrow::app
