// The engine: the one object behind an open index. It owns the writer
// connection, the pool of query-only readers, the configuration and the rules
// built from it, the offline volumes, the recent errors, the indexing flags
// and the query generation. It has no threads; every operation runs on its
// caller's thread, and the locks below make overlapping calls safe.
//
// Lock order. Configuring holds configure_mu_ around everything it does, and
// so does a wipe; deferred_mu_ and the lock inside cancels_ are taken alone,
// and fault_mu_ alone or last.
// Otherwise only these nestings exist: writer_mu_ then readers_mu_ (wipe),
// writer_mu_ then files_mu_ then readers_mu_ (setting a damaged index file
// aside), and rules_mu_ (read) then, one after another, errors_mu_,
// catalog_mu_ (read) and volumes_mu_ (read) (statistics). Only writer_mu_ is
// ever held while SQL runs; no lock is taken while errors_mu_ or fault_mu_ is
// held, and note_errors is never called under writer_mu_.
//
// The index file. A wipe of a damaged index sets its file aside and starts a
// new one at the same path: every connection to the old file is dropped, a
// reader lent out at that moment when it comes back. Each file the engine
// opens has a number (epoch_, from 1), so a connection, and what it saw, is
// known to be of the file in use or of one set aside.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/catalog.h"
#include "db/event.h"
#include "db/scan.h"
#include "db/sqlite.h"
#include "engine/cancel_flags.h"
#include "exclude.h"
#include "extract/pdf.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "util/result.h"

namespace ferrow::extract {
struct Extraction;
}

namespace ferrow::engine {

// Every engine operation answers a reply value: a success object or the
// error envelope, {"error": message}, with "fault" beside it when the message
// names a fault of the index's own storage (db/storage_fault.h).
using Reply = nlohmann::json;
Reply error_reply(std::string message);

// Tries to open the index at path as Engine::open does, and closes it again:
// {"ok":true}, or the error envelope with the reason and its fault:
// "damaged" when a new file would help, "disk_full" or "io_error" when the
// disk is why, none when the folder or file cannot be made or written
// otherwise.
Reply probe_index(const std::string& path);

// Renames the index file at path and its "-wal" and "-shm" to
// "<path>.damaged", "<path>.damaged-wal" and "<path>.damaged-shm", replacing
// an older set-aside set. Answers the new path of the index file. The caller
// makes sure nothing has the index open, or that what has it open treats
// the old file as gone. Refuses a path that holds NUL or names a folder.
Result<std::string> set_aside_index(const std::string& path);
inline constexpr std::string_view kSetAsideSuffix = ".damaged";

// A file a content batch works on, and what the batch counted (content.cpp).
struct PendingFile;
struct ContentTally;

// A pending file whose read failed because its drive stopped answering, as
// it was listed: a change to the file makes it another.
struct DeferredFile {
  int64_t id = 0;
  int64_t size = 0;
  int64_t mtime = 0;

  bool operator==(const DeferredFile&) const = default;
};

// Elapsed milliseconds to the nearest microsecond, halves away from zero.
double rounded_ms(std::chrono::nanoseconds elapsed);

inline constexpr size_t kMaxRecentErrors = 100;
// A file past this many awaiting a second read gets a first one again.
inline constexpr size_t kMaxSecondTries = 1000;
inline constexpr size_t kMaxIdleReaders = 6;
inline constexpr int kProgressPeriodSteps = 2000;

// Sets the permission bits of an existing file or folder, links followed.
// Missing paths and failures are ignored, and so are what others share: a
// path this process's user does not own, a folder with the sticky bit (such
// as /tmp) and the root folder.
void restrict(const std::string& path, unsigned mode);

class Engine {
 public:
  // Refuses a path that holds a NUL byte or names a folder. Creates the
  // index folder, opens and migrates the database, restricts its files to the
  // owner and reads the stored configuration (defaults when missing or
  // unreadable). The folder is made owner-only when it was created here or
  // already held the database; any other folder is left as it is.
  static Result<std::unique_ptr<Engine>> open(const std::string& path);

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // The caller guarantees that no other call is running or follows.
  ~Engine();

  // Flags and offline volumes; any thread, no database access. Cancelling
  // (also by pausing or wiping) stops every scan, change batch and content
  // batch running at that moment at its next check; a PDF reader that is
  // running is killed at once. One that starts later is not stopped.
  void cancel_indexing();
  void set_paused(bool paused);
  void set_volume_online(std::string_view path, bool online);

  // Merges a configuration patch, stores and installs the result; answers
  // the configuration in force. A patch nested deeper than any configuration
  // is refused. The patch's values are moved, never copied.
  Reply configure(nlohmann::json patch);

  // A full scan of the configured roots, and a batch of changed paths. Both
  // answer {"paused":true} and change nothing while paused; otherwise they
  // hold the writer for the whole walk and answer the counts.
  Reply scan_roots();
  Reply apply_events(const std::vector<db::Event>& events);

  // Extracts and stores the text of the newest pending files: at most
  // batch_files of them, and no new one once budget_ms have passed. Answers
  // {"paused":true} and changes nothing while paused. Files on offline
  // volumes are not tried, and a file whose drive stopped answering stays
  // pending but is not tried again until a volume comes online (or the index
  // is wiped); `remaining` counts neither. A PDF whose reader reaches a
  // limit (CPU time, wall-clock time, memory) stays pending and is read
  // once more with room (extract::with_room); only a second such end is an
  // error. A file whose reader a cancel stopped stays pending. Runs beside
  // scans and change batches: the writer is held only to list, store and
  // count, never while a file is read.
  Reply index_content(uint32_t batch_files, uint32_t budget_ms);

  // Raises the shared query generation to the argument when it is larger;
  // never lowers it. Any thread.
  void begin_query(uint64_t generation);
  // Name and content searches at a generation (limit 0 counts as 1). A
  // search that fails once the shared generation has passed its own, or that
  // was interrupted, answers {"cancelled":true,"generation":...}.
  Reply search_names(std::string_view text, uint32_t limit, uint64_t generation);
  Reply search_content(std::string_view text, uint32_t limit, uint64_t generation);

  // Ranks the application catalogue against the query text (limit 0 counts
  // as 1). Never fails; no generation, never cancelled.
  Reply search_apps(std::string_view query, uint32_t limit);
  // Rebuilds the catalogue from the folders (none: the default folders) and
  // swaps it in whole.
  Reply apps_refresh(const std::vector<std::string>& folders);

  // Counts, rules and flags; the error envelope when the counts cannot be read.
  Reply stats();
  Reply meta_get(std::string_view key);
  Reply meta_set(std::string_view key, std::string_view value);
  // Empties the index, keeping the configuration: {"ok":true}. An index found
  // damaged (by any call before, by the wipe itself, or by the check of the
  // file a failed wipe leaves) is set aside instead and a new, empty one
  // opened at its path with the configuration in force:
  // {"ok":true,"set_aside":"<path>.damaged"}.
  Reply wipe();

  // Appends to the recent errors, keeping the last 100. Never under writer_mu_.
  void note_errors(std::string message);
  void note_errors(std::vector<std::string> messages);

  // Lends a pooled query-only reader to work (a callable taking
  // db::Connection& and returning a Result). Work reads one committed state
  // of the index throughout (db::ReadSnapshot), whatever scans, batches and
  // wipes commit meanwhile. With a generation, the statement running when
  // the shared generation rises above it is interrupted. The reader goes
  // back to the pool whatever work answers, unless the index file was set
  // aside meanwhile. A failure of work that says the file is damaged marks
  // the index damaged.
  template <class Work>
  auto with_reader(std::optional<uint64_t> generation, Work&& work)
      -> std::invoke_result_t<Work, db::Connection&>;

  size_t idle_readers();

  // The file system content batches read and the clock every operation
  // times and paces with. Tests replace them before the calls that use them;
  // both must outlive the engine.
  void set_io(const platform::FileSystem& fs, const platform::Clock& clock);
  // The PDF reader and its limits for content batches; tests replace it
  // before the batches that use it.
  void set_pdf_helper(extract::PdfHelper helper);

  // Only Engine::open can make one.
  class Key {
    friend class Engine;
    Key() = default;
  };
  Engine(Key, std::string db_path, db::Connection writer, exclude::Config config);

 private:

  // A reader connection and the number of the index file it is open on.
  struct Reader {
    db::Connection conn;
    uint64_t epoch;
  };
  Result<Reader> take_reader();
  void give_back_reader(Reader reader);

  // Storage faults. A failure that says the index file is damaged marks it
  // (when the failure came from the file in use, epoch); from then on every
  // call that reads or writes the index answers damaged_reply() instead,
  // since what it would read can no longer be trusted, until a wipe sets the
  // file aside. Any thread; fault_mu_ only.
  void note_damage(const std::string& message, uint64_t epoch);
  std::optional<Reply> damaged_reply();
  // The error envelope of an indexing call that failed, with its fault; the
  // message goes to the recent errors, a storage fault only once while it
  // lasts. indexing_succeeded() ends it. Not under writer_mu_.
  Reply indexing_failed(const std::string& message, uint64_t epoch);
  void indexing_succeeded();

  // Under configure_mu_ and writer_mu_: sets the index file aside and opens
  // a new one in its place with config, the configuration in force.
  Reply replace_damaged_index(const exclude::Config& config);
  // Under writer_mu_: the wipe's statements, the idle readers closed and the
  // file compacted; marks the index damaged where that shows. Answers the
  // statements' failure.
  Status empty_index(uint64_t epoch);

  // The common course of scan_roots and apply_events; walk runs on the
  // writer with a copy of the rules, its own cancel flag and the CPU target.
  template <class Walk>
  Reply run_scan(Walk&& walk);

  // Parses the text, copies the offline volumes and runs work(connection,
  // query, offline) on a reader interrupted above the generation; adds the
  // common keys to its answer.
  template <class Work>
  Reply run_search(std::string_view text, uint64_t generation, Work&& work);

  // Re-checks the file's row and stores what extraction made of it, under
  // writer_mu_. False when the row changed or went since it was listed.
  bool record_content(const PendingFile& file, extract::Extraction extraction, ContentTally& tally);
  // The PDFs whose next read gets room (second_tries_).
  void remember_second_try(const DeferredFile& file);
  void forget_second_try(const DeferredFile& file);

  // Deletes the rows of the index's own files; failures go to the recent errors.
  void forget_index_files();
  // The device and inode of each of the index's files that exists now.
  std::vector<exclude::Rules::Inode> index_inodes() const;
  // Deletes the rows of entries that are not folders with this inode. Under writer_mu_.
  Status forget_inode(const exclude::Rules::Inode& inode);

  const std::string db_path_;
  const std::vector<std::string> index_files_;  // never stored, see exclude::Rules
  const platform::FileSystem* fs_ = &platform::real_fs();
  const platform::Clock* clock_ = &platform::real_clock();
  std::atomic<uint64_t> generation_{0};

  std::mutex writer_mu_;
  db::Connection writer_;  // Under writer_mu_.

  std::mutex readers_mu_;
  std::vector<db::Connection> readers_;  // Under readers_mu_; idle, a stack, all of epoch_.
  // Held shared while a reader is opened, exclusively while the index file
  // is replaced, so no connection opens a file half set aside.
  std::shared_mutex files_mu_;
  // The number of the index file in use; changed under writer_mu_,
  // files_mu_ and readers_mu_ together.
  std::atomic<uint64_t> epoch_{1};
  // The number of the last index file found damaged; 0 for none.
  std::atomic<uint64_t> damaged_epoch_{0};

  std::mutex fault_mu_;
  // Under fault_mu_: what found the damage of file damaged_epoch_; kept
  // after, for a call that raced with setting that file aside.
  std::string damage_message_;
  // Under fault_mu_: the storage fault last put in the recent errors, while
  // indexing keeps meeting it.
  std::optional<std::string> lasting_fault_;

  // Serialises configure, so the stored configuration is the one in force.
  std::mutex configure_mu_;
  std::shared_mutex config_mu_;
  exclude::Config config_;  // Under config_mu_.
  std::shared_mutex rules_mu_;
  exclude::Rules rules_;  // Under rules_mu_.
  std::shared_mutex catalog_mu_;
  apps::Catalog catalog_;  // Under catalog_mu_.
  std::shared_mutex volumes_mu_;
  std::vector<std::string> offline_volumes_;  // Under volumes_mu_; in the order they went offline.
  std::mutex errors_mu_;
  std::deque<std::string> recent_errors_;  // Under errors_mu_; oldest first.
  std::mutex deferred_mu_;
  std::vector<DeferredFile> deferred_;  // Under deferred_mu_, which is only ever taken alone.
  // PDFs whose reader reached a limit once, as listed; their next read gets
  // room. Under deferred_mu_; the oldest go past kMaxSecondTries.
  std::deque<DeferredFile> second_tries_;
  extract::PdfHelper pdf_helper_;  // set before use, like fs_

  CancelFlags cancels_;
  std::atomic<bool> paused_{false};
  // Scans and event batches between their start and the release of the
  // writer; a count, so an overlapping scan keeps the mark while it waits.
  std::atomic<uint32_t> scans_in_progress_{0};
};

// Interrupts the statements of conn while installed, once generation rises
// above captured. Removes every progress handler from conn when destroyed.
class InterruptAbove {
 public:
  InterruptAbove(db::Connection& conn, const std::atomic<uint64_t>* generation, uint64_t captured);
  InterruptAbove(const InterruptAbove&) = delete;
  InterruptAbove& operator=(const InterruptAbove&) = delete;
  ~InterruptAbove();

 private:
  static int on_progress(void* self);

  db::Connection& conn_;
  const std::atomic<uint64_t>* generation_;  // null: no handler
  uint64_t captured_;
};

template <class Work>
auto Engine::with_reader(std::optional<uint64_t> generation, Work&& work)
    -> std::invoke_result_t<Work, db::Connection&> {
  auto reader = take_reader();
  if (!reader) return fail(reader.error());
  // Given back on every exit, an unexpected failure of work included.
  struct Lease {
    Engine& engine;
    Reader reader;
    ~Lease() { engine.give_back_reader(std::move(reader)); }
  } lease{*this, std::move(*reader)};
  std::invoke_result_t<Work, db::Connection&> result = [&]() -> std::invoke_result_t<Work, db::Connection&> {
    auto snapshot = db::ReadSnapshot::begin(lease.reader.conn);
    if (!snapshot) return fail(snapshot.error());
    InterruptAbove guard(lease.reader.conn, generation ? &generation_ : nullptr, generation.value_or(0));
    return work(lease.reader.conn);
  }();
  if (!result) note_damage(result.error(), lease.reader.epoch);
  return result;
}

}  // namespace ferrow::engine
