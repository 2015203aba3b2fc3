// The watches of one inotify instance over a set of roots, and the
// translation of its raw events into stream events (app/platform/event_stream.h).
//
// - One watch per folder, placed breadth first with lstat, every root before
//   the folders below; nothing below a root is followed, and a watch
//   descriptor already known (a bind-mount loop, or a folder another root
//   names) is not walked again: events name it under the first root that
//   reached it. Folders the filter refuses, and folders whose name is not
//   UTF-8, get no watch.
// - A root that is a symbolic link to a folder is watched through it, under
//   the root's path. The folder holding the link is watched for a change of
//   the link: when it names another folder, or none, the root's watches are
//   placed anew (and it is reported kMustScanSubDirs), or removed. So is the
//   folder holding a root that has no watch of its own (unreadable, or the
//   folder of an earlier root): a change of it is looked at again.
// - A folder that got no watch for lack of the right to read it is watched
//   once a change of its attributes (chmod) allows it, and reported
//   kMustScanSubDirs.
// - A folder created or moved in gets watches for its subtree and is
//   reported kMustScanSubDirs; a folder moved inside the tree keeps its
//   watches under its new name and both paths are reported so; a folder
//   moved out loses its watches.
// - An event whose name is not UTF-8 is reported as its folder, not
//   recursive, and only when the entry comes or goes: the engine stores
//   nothing of such an entry but its folder's listing.
// - A root inside another root is followed as part of the outer root's tree
//   once the outer walk reaches it by the root's own path: a move of it, or
//   of a folder above it, carries its watches along. Only where the outer
//   walk does not reach it (below a hidden or excluded folder, say), or
//   reaches it by another name (it is a link, or an earlier root links to
//   it), is it watched as a root.
// - A root deleted or moved away is reported as an ordinary change of its
//   path (removed or renamed, a folder). So is a root whose path stops
//   leading to it because a folder above it was renamed, moved or deleted:
//   the folders above each root (and above the folder it links to, and
//   above the folder a root is waited for from) are watched for their own
//   moves only, which report nothing else. A root that is not a folder
//   (gone, not made yet, or a file) is watched for from its nearest existing
//   folder: a change of the next name on its way is looked at again, and
//   once the root is a folder it is watched with its subtree and reported
//   kMustScanSubDirs; a change of a root that is a file is reported as one.
// - An unmount only drops watches; rewatch() places them again where a
//   file system was mounted or unmounted.
// - A kernel queue overflow places the watches of folders made meanwhile and
//   removes those of folders gone, then reports every root kKernelDropped.
// - When the system's watch limit is reached the walk ends; the top of each
//   unwatched subtree is reported once as kUserDropped and the limit once to
//   the sink.
//
// Paths are absolute and joined without doubled "/" (a watch on "/" too).
// Not thread-safe: the stream's reader thread owns it. Each folder is kept
// as its parent's descriptor and its name, so a move renames a whole
// subtree at once and a tree of 70,000 folders stays small.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/platform/event_stream.h"

namespace ferrow::app {

// A folder's identity: a bind mount shows the same folder at another path.
struct FolderId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const FolderId&) const = default;
};

class InotifyTree {
 public:
  struct Sink {
    std::function<void(std::string path, uint32_t flags)> event;
    // The system limit that left folders unwatched, as "name = value".
    std::function<void(std::string limit)> limit;
  };

  // `fd` is an inotify instance the caller owns. Walks stop early once
  // `running` turns false.
  InotifyTree(int fd, std::vector<std::string> roots, StreamFilter filter, Sink sink,
              const std::atomic<bool>& running);

  // Watches every root and the folders below.
  void placeAll();
  // The records of one read() of the instance.
  void process(std::span<const char> records);
  // After the instance has been read empty: folders whose move out of a
  // watched folder found no arrival lose their watches, and roots waited
  // for whose way changed are looked at again.
  void settle();
  // The folder at `path` (a root, or a folder below one) shows another file
  // system now: its watches are placed anew and it is reported
  // kMustScanSubDirs. A path outside every root is ignored.
  void rewatch(const std::string& path);

  // Watched folders of the roots; the watches on the folders above them
  // are not counted.
  size_t watchCount() const { return nodes_.size(); }
  const std::vector<std::string>& roots() const { return roots_; }

 private:
  struct Node {
    int parent;        // -1 for a root
    std::string name;  // a root's whole path
  };
  struct Pending {
    std::string parent_path;
    std::string name;
    int parent_wd;
    int depth;
  };
  struct Departed {
    int wd;  // the folder's own watch; -1 when it had none
    std::string path;
  };
  // A root that is not a watched folder, and the folder watched for it.
  struct Awaited {
    std::string root;
    int wd = -1;  // the nearest existing folder's watch; -1: none placed
    std::string folder;  // that folder
    std::string next;    // the name below it on the way to the root
    bool recheck = false;
    // The folder the root named when its watches were placed (links
    // followed): a root that is a link is placed anew when it names another.
    std::optional<FolderId> placed;
  };

  void handle(int wd, uint32_t mask, uint32_t cookie, std::string_view name);
  void handleSelf(int wd, uint32_t mask);
  void movedFrom(int wd, const std::string& path, uint32_t cookie, std::string_view name, bool is_dir);
  void movedTo(int wd, const std::string& path, uint32_t cookie, std::string_view name, bool is_dir);
  void arrived(int parent_wd, const std::string& path, std::string_view name);
  void attributesChanged(int parent_wd, const std::string& path, std::string_view name);
  void resync();
  void settleMoves();
  // `announce`: a root placed here is reported kMustScanSubDirs.
  void await(const std::string& root, bool announce = true);
  // Watches the root when it names a folder now; else the nearest existing
  // folder on its way. True when the root needs no more looking after: a
  // folder watched under its own name.
  bool seat(Awaited& a, bool announce);
  void unseat(Awaited& a, int node);
  void settleAwaited();
  void noteAwaited(int wd, uint32_t mask, std::string_view name);
  // The folders above the roots.
  void noteWay(int wd, uint32_t mask, std::string_view name);
  void placeWays();
  void checkRoots();
  void keepRootId(int wd, std::optional<FolderId> id);
  // A root node reached again by a walk from its parent: it becomes part of
  // that tree.
  void adopt(int wd, int parent_wd, const std::string& path, std::string_view name);
  void joinOuterTree(const std::string& root);
  bool awaitedWatch(int wd) const;
  int rootNode(const std::string& root) const;
  int nodeAt(const std::string& path) const;

  // Breadth-first placement from `queue`. With `visited`, descriptors seen
  // in this walk are not walked again (and those known from before are);
  // without, every known descriptor stops the walk. False when the watch
  // limit ended it.
  bool walk(std::vector<Pending> queue, std::unordered_set<int>* visited);
  void dropped(const std::string& path);
  bool watchable(const std::string& path, std::string_view name, int depth) const;
  std::optional<std::string> pathOf(int wd) const;
  int depthOf(int wd) const;
  int childNamed(int parent_wd, std::string_view name) const;
  void removeSubtree(int wd);
  void report(std::string path, uint32_t flags) { sink_.event(std::move(path), flags); }

  const int fd_;
  std::vector<std::string> roots_;
  StreamFilter filter_;
  Sink sink_;
  const std::atomic<bool>& running_;
  std::unordered_map<int, Node> nodes_;
  std::unordered_map<uint32_t, Departed> departed_;  // by move cookie
  std::unordered_set<std::string> dropped_;          // unwatched tops reported
  std::vector<Awaited> awaited_;
  bool limit_told_ = false;
  std::optional<FolderId> support_;  // filter_.supportDir's identity, when it was there
  // The folder each root node watches (links followed), to tell whether its
  // path still leads there once a folder above it moved.
  std::unordered_map<int, FolderId> root_ids_;
  std::unordered_set<int> ways_;  // watches on the folders above the roots
  bool ways_moved_ = false;       // one of them moved, went or was dropped
  bool ways_stale_ = false;       // the roots' places changed: place them anew
};

// The setting behind an error of inotify_init1 (EMFILE) or inotify_add_watch
// (ENOSPC), with its value read below `proc_sys`: the system's
// ("fs.inotify.max_user_watches = 8192"), or the user namespace's when that
// is lower ("user.max_inotify_watches = 100"); none for other errors.
std::optional<std::string> inotify_limit_text(int errnum, const std::string& proc_sys = "/proc/sys");

}  // namespace ferrow::app
