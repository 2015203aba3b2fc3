// A stream of file-system change events over a list of folders, delivered in
// batches to one handler on a given executor. The indexing coordinator owns
// two; tests hand it a fake factory (app/tests/support/fake_event_streams.h).
//
// Contract of every stream:
// - Events carry an absolute path, flag bits from the table below and an id
//   from EventIds (app/platform/event_ids.h): ids grow, are never 0 and can
//   be stored and resumed from.
// - Started from an id, the stream first reports every root as
//   kMustScanSubDirs and then a kHistoryDone marker (empty path); started
//   from now, neither. Changes made while nothing watched are never replayed.
// - A root may be missing, or go: its going is reported as a change of its
//   path (so is a root whose path stops leading to it, a folder above it,
//   or above the folder it links to, renamed, moved or deleted), and a root
//   that is not a folder is watched for until it is one, then reported
//   kMustScanSubDirs. A root that is a link to a folder is watched through
//   it, its events named under the root's path; when the link comes to name
//   another folder, it is reported kMustScanSubDirs.
// - A folder that two roots reach (a link and its target, say) is reported
//   under the first root, in the order given, that names it. A root inside
//   another root, named by no earlier root, is reported as the outer root's
//   folder.
// - Batches reach the handler on the executor given, one at a time. After
//   stop() returns, the handler is never called again. stop() is idempotent
//   and is called on that same executor; destruction stops too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/executor.h"
#include "exclude.h"

namespace ferrow::app {

namespace stream_flags {
// The subtree under the path must be read again.
inline constexpr uint32_t kMustScanSubDirs = 0x01;
// Events were dropped before delivery (too many at once, or no room for a
// watch): the path's subtree must be read again.
inline constexpr uint32_t kUserDropped = 0x02;
// The kernel's queue overflowed: the path's subtree must be read again.
inline constexpr uint32_t kKernelDropped = 0x04;
// Ids wrapped around; never sent by this system's streams.
inline constexpr uint32_t kEventIdsWrapped = 0x08;
// Marker after the replayed history; its path is empty.
inline constexpr uint32_t kHistoryDone = 0x10;
// A watched root changed; never sent by this system's streams, which report
// a root that goes as a change of its path.
inline constexpr uint32_t kRootChanged = 0x20;
// What happened to the item, for readers that care; the coordinator does not.
inline constexpr uint32_t kItemCreated = 0x100;
inline constexpr uint32_t kItemRemoved = 0x200;
inline constexpr uint32_t kItemInodeMetaMod = 0x400;
inline constexpr uint32_t kItemRenamed = 0x800;
inline constexpr uint32_t kItemModified = 0x1000;
inline constexpr uint32_t kItemIsFile = 0x10000;
inline constexpr uint32_t kItemIsDir = 0x20000;
}  // namespace stream_flags

struct StreamEvent {
  std::string path;
  uint32_t flags = 0;
  uint64_t id = 0;

  bool operator==(const StreamEvent&) const = default;
};

using StreamHandler = std::function<void(std::vector<StreamEvent>)>;

// Which folders below the roots are watched. Folders the engine would not
// walk are left out, and so is the support folder (where the index lives:
// its own writes must not come back as events).
struct StreamFilter {
  std::optional<exclude::Rules> rules;  // none: every folder
  std::string supportDir;               // empty: none
  int maxDepth = -1;                    // levels below a root; -1: no limit
};

struct StreamOptions {
  std::vector<std::string> roots;  // absolute folders
  std::optional<uint64_t> since;   // none: from now
  Executor* executor = nullptr;    // where the handler runs; serial
  StreamFilter filter;
  Nanos latency = std::chrono::seconds(1);
  // open() returns only once the watches are placed, for a caller that reads
  // the whole tree next and must miss no change made while it does; or
  // sooner, once `giveUp` is set (the caller is shutting down).
  bool waitForWatches = false;
  const std::atomic<bool>* giveUp = nullptr;
  // Called on `executor` when a system limit leaves folders unwatched, with
  // the setting and its value ("fs.inotify.max_user_watches = 8192").
  std::function<void(std::string)> onLimit;
};

class EventStream {
 public:
  virtual ~EventStream() = default;
  virtual void stop() = 0;
  // A file system was mounted or unmounted at `path`, in a root or over one:
  // the stream watches what the path shows now and reports it
  // kMustScanSubDirs. Called on the stream's executor; nothing after stop().
  virtual void rewatch(const std::string& path) = 0;
};

// What opening a stream gives: the stream, or none with, when a system limit
// was the reason, its text as for StreamOptions::onLimit.
struct OpenedStream {
  std::unique_ptr<EventStream> stream;
  std::optional<std::string> limit;
};

class EventStreamFactory {
 public:
  virtual ~EventStreamFactory() = default;
  // No stream when the roots are empty or the system refuses one.
  virtual OpenedStream open(StreamOptions options, StreamHandler handler) = 0;
};

}  // namespace ferrow::app
