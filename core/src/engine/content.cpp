// Content indexing: short batches that extract the text of the newest pending
// files outside every lock and store it with each file's content state.
#include <algorithm>

#include "db/scan_counts.h"
#include "db/schema.h"
#include "db/storage_fault.h"
#include "db/throttle.h"
#include "db/walker.h"
#include "engine/engine.h"
#include "excerpt.h"
#include "extract/extract.h"
#include "platform/os_error.h"

namespace ferrow::engine {

struct PendingFile {
  int64_t id = 0;
  std::string path;
  int64_t size = 0;
  int64_t mtime = 0;
};

struct ContentTally {
  uint64_t indexed = 0;
  uint64_t skipped = 0;
  std::vector<std::string> messages;  // for the recent errors
  bool drive_gone = false;            // end the batch after a pause
  // The index's storage failed (db/storage_fault.h): the batch ends at once
  // with this message, and the file it was on stays pending.
  std::optional<std::string> storage_failure;
};

namespace {

using namespace std::chrono_literals;

bool is_storage_fault(const std::string& message) { return db::storage_fault(message).has_value(); }

constexpr auto kDriveGonePause = 3s;

constexpr std::string_view kFullPath = "(CASE d.path WHEN '/' THEN '' ELSE d.path END || '/' || f.name)";

// Which pending files a batch may take: none on an offline volume, and none
// deferred (as listed, so a file changed since is taken again).
struct Takeable {
  const std::vector<std::string>& offline;  // mount paths without trailing "/"
  const std::vector<DeferredFile>& deferred;

  // An offline "/" (kept as the empty text) holds every file.
  bool nothing() const {
    return std::any_of(offline.begin(), offline.end(), [](const std::string& v) { return v.empty() || v == "/"; });
  }
  // For each offline volume " AND NOT (<path> = ?n OR (<path> > ?n+1 AND <path> < ?n+2))"
  // over the full path, numbered from ?first.
  std::string offline_sql(int first) const {
    const std::string path(kFullPath);
    auto param = [](int n) { return " ?" + std::to_string(n); };
    std::string sql;
    for (size_t i = 0; i < offline.size(); ++i) {
      const int n = first + 3 * static_cast<int>(i);
      sql += " AND NOT (" + path + " =" + param(n) + " OR (" + path + " >" + param(n + 1) + " AND " + path + " <" +
             param(n + 2) + "))";
    }
    return sql;
  }
  Status bind_offline(db::Stmt& stmt, int first) const {
    for (size_t i = 0; i < offline.size(); ++i) {
      const int n = first + 3 * static_cast<int>(i);
      const db::SubtreeBounds bounds = db::subtree_bounds(offline[i]);
      for (const auto& [at, text] : {std::pair{n, &offline[i]}, {n + 1, &bounds.lower}, {n + 2, &bounds.upper}}) {
        if (auto s = stmt.bind_text(at, *text); !s) return s;
      }
    }
    return {};
  }
  bool is_deferred(const PendingFile& f) const {
    return std::find(deferred.begin(), deferred.end(), DeferredFile{f.id, f.size, f.mtime}) != deferred.end();
  }
};

// The newest takeable files, at most limit. A row that cannot be read is
// passed over; a failed step ends the list, unless the index's storage
// failed. Fails too when the query cannot be prepared or bound.
Result<std::vector<PendingFile>> list_pending(db::Connection& conn, uint32_t limit, const Takeable& takeable) {
  if (takeable.nothing()) return std::vector<PendingFile>();
  const std::string sql = "SELECT f.id, " + std::string(kFullPath) +
                          ", f.size, f.mtime\nFROM files f JOIN dirs d ON d.id = f.dir WHERE f.content_state = 0" +
                          takeable.offline_sql(2) + " ORDER BY f.mtime DESC LIMIT ?1";
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return fail(stmt.error());
  if (auto s = (*stmt)->bind_int64(1, int64_t{limit} + static_cast<int64_t>(takeable.deferred.size())); !s) {
    return fail(s.error());
  }
  if (auto s = takeable.bind_offline(**stmt, 2); !s) return fail(s.error());
  std::vector<PendingFile> files;
  while (files.size() < limit) {
    auto row = (*stmt)->step();
    if (!row && is_storage_fault(row.error())) return fail(row.error());
    if (!row || !*row) break;
    auto id = (*stmt)->get_int64(0);
    auto path = (*stmt)->get_text(1);
    auto size = (*stmt)->get_int64(2);
    auto mtime = (*stmt)->get_int64(3);
    if (!id || !path || !size || !mtime) continue;
    PendingFile file{*id, std::move(*path), *size, *mtime};
    if (!takeable.is_deferred(file)) files.push_back(std::move(file));
  }
  return files;
}

// The row still exists with the size and modification time it was listed
// with. Fails only when the index's storage does.
Result<bool> unchanged(db::Connection& conn, const PendingFile& file) {
  auto stmt = conn.prepare_cached("SELECT size, mtime FROM files WHERE id = ?1");
  if (!stmt && is_storage_fault(stmt.error())) return fail(stmt.error());
  if (!stmt || !(*stmt)->bind_int64(1, file.id)) return false;
  auto row = (*stmt)->step();
  if (!row && is_storage_fault(row.error())) return fail(row.error());
  if (!row || !*row) return false;
  auto size = (*stmt)->get_int64(0);
  auto mtime = (*stmt)->get_int64(1);
  return size && mtime && *size == file.size && *mtime == file.mtime;
}

// Prepares (through the cache), binds and runs one statement.
template <class Bind>
Status run_statement(db::Connection& conn, std::string_view sql, Bind&& bind) {
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return fail(stmt.error());
  if (Status bound = bind(**stmt); !bound) return bound;
  auto done = (*stmt)->run();
  if (!done) return fail(done.error());
  return {};
}

Status set_state(db::Connection& conn, int64_t id, db::ContentState state) {
  return run_statement(conn, "UPDATE files SET content_state = ?2 WHERE id = ?1", [&](db::Stmt& s) {
    auto bound = s.bind_int64(1, id);
    return bound ? s.bind_int64(2, state) : bound;
  });
}

// The text, its compressed copy and the indexed state go in together, so a
// failure leaves the file as it was.
Status store_text(db::Connection& conn, int64_t id, std::string_view text) {
  const std::string z = excerpt::compress(text);
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  Status s = run_statement(conn, "DELETE FROM bodies WHERE rowid = ?1", [&](db::Stmt& st) { return st.bind_int64(1, id); });
  if (!s) return s;
  s = run_statement(conn, "INSERT INTO bodies(rowid, body) VALUES (?1, ?2)", [&](db::Stmt& st) {
    auto bound = st.bind_int64(1, id);
    return bound ? st.bind_text(2, text) : bound;
  });
  if (!s) return s;
  // bind_blob keeps an empty compressed text a blob; the column refuses NULL.
  s = run_statement(conn, "INSERT OR REPLACE INTO texts(id, z) VALUES (?1, ?2)", [&](db::Stmt& st) {
    auto bound = st.bind_int64(1, id);
    return bound ? st.bind_blob(2, z) : bound;
  });
  if (!s) return s;
  if (s = set_state(conn, id, db::kIndexed); !s) return s;
  return tx->commit();
}

// The deferred file is still pending as it was listed, off every offline volume.
bool still_deferred(db::Connection& conn, const DeferredFile& file, const Takeable& takeable) {
  const std::string sql = "SELECT count(*) FROM files f JOIN dirs d ON d.id = f.dir WHERE f.id = ?1 AND f.size = ?2 "
                          "AND f.mtime = ?3 AND f.content_state = 0" + takeable.offline_sql(4);
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return false;
  for (const auto& [at, value] : {std::pair{1, file.id}, {2, file.size}, {3, file.mtime}}) {
    if (!(*stmt)->bind_int64(at, value)) return false;
  }
  if (!takeable.bind_offline(**stmt, 4)) return false;
  auto row = (*stmt)->step();
  return row && *row && (*stmt)->get_int64(0).value_or(0) > 0;
}

// Pending files off every offline volume, counted by their paths.
Result<int64_t> count_pending_online(db::Connection& conn, const Takeable& takeable) {
  const std::string sql =
      "SELECT count(*) FROM files f JOIN dirs d ON d.id = f.dir WHERE f.content_state = 0" + takeable.offline_sql(1);
  auto stmt = conn.prepare_cached(sql);
  if (!stmt) return fail(stmt.error());
  if (auto s = takeable.bind_offline(**stmt, 1); !s) return fail(s.error());
  auto row = (*stmt)->step();
  if (!row) return fail(row.error());
  if (!*row) return 0;
  return (*stmt)->get_int64(0).value_or(0);
}

// The pending files a later batch could take now; 0 when counting fails,
// unless the index's storage failed. With every volume online that is the
// kept count, not a read of the queue.
Result<int64_t> count_takeable(db::Connection& conn, const Takeable& takeable) {
  if (takeable.nothing()) return 0;
  Result<int64_t> count = 0;
  if (takeable.offline.empty()) {
    auto counts = db::counts(conn);
    count = counts ? Result<int64_t>(counts->pending) : fail(counts.error());
  } else {
    count = count_pending_online(conn, takeable);
  }
  if (!count) return is_storage_fault(count.error()) ? Result<int64_t>(fail(count.error())) : 0;
  for (const DeferredFile& file : takeable.deferred) {
    if (still_deferred(conn, file, takeable)) --*count;
  }
  return std::max<int64_t>(*count, 0);
}

// The state an outcome other than text gives, and whether it counts as skipped.
struct Verdict {
  db::ContentState state;
  bool skipped;
};

Verdict judge(const extract::Extraction& e) {
  switch (e.outcome) {
    case extract::Outcome::kUnsupported:
      return {db::kSkipped, true};
    case extract::Outcome::kDataless:
      return {db::kCloudOnly, true};
    case extract::Outcome::kTooLarge:
      return {db::kTooLarge, true};
    case extract::Outcome::kFailed:
      if (platform::mentions_permission_error(e.text)) return {db::kSkipped, true};
      return {db::kError, false};
    case extract::Outcome::kOverLimit:  // on the second try
    case extract::Outcome::kStopped:    // never recorded
      return {db::kError, false};
    case extract::Outcome::kText:
      break;
  }
  return {db::kIndexed, false};
}

}  // namespace

bool Engine::record_content(const PendingFile& file, extract::Extraction extraction, ContentTally& tally) {
  std::lock_guard lock(writer_mu_);
  // A walk that changed or removed the row meanwhile wins; the text read may be stale.
  auto same = unchanged(writer_, file);
  if (!same) {
    tally.storage_failure = same.error();
    return true;
  }
  if (!*same) return false;
  if (extraction.outcome == extract::Outcome::kText) {
    if (auto stored = store_text(writer_, file.id, extraction.text); stored) {
      ++tally.indexed;
    } else if (is_storage_fault(stored.error())) {
      // Not the document's fault: it stays pending, for when there is room.
      tally.storage_failure = stored.error();
    } else {
      tally.messages.push_back(file.path + ": " + stored.error());
      (void)set_state(writer_, file.id, db::kError);  // on failure it stays pending
    }
    return true;
  }
  const Verdict verdict = judge(extraction);
  if (verdict.state == db::kError) {
    tally.messages.push_back(file.path + ": " + extraction.text);
    // The file itself may be fine: it stays pending for when its drive
    // answers again.
    tally.drive_gone = platform::mentions_drive_gone_error(extraction.text);
    if (tally.drive_gone) return true;
  }
  // Counted by the outcome: a state that cannot be written leaves the file
  // pending, to be tried again, but this batch did skip it.
  if (Status written = set_state(writer_, file.id, verdict.state); !written && is_storage_fault(written.error())) {
    tally.storage_failure = written.error();
    return true;
  }
  if (verdict.skipped) ++tally.skipped;
  return true;
}

void Engine::remember_second_try(const DeferredFile& file) {
  std::lock_guard lock(deferred_mu_);
  second_tries_.push_back(file);
  if (second_tries_.size() > kMaxSecondTries) second_tries_.pop_front();
}

void Engine::forget_second_try(const DeferredFile& file) {
  std::lock_guard lock(deferred_mu_);
  std::erase(second_tries_, file);
}

Reply Engine::index_content(uint32_t batch_files, uint32_t budget_ms) {
  // Before paused is read, see set_paused. Its own flag: a scan or change
  // batch starting meanwhile does not clear a cancel meant for this batch.
  const CancelFlags::Scope cancel = cancels_.enter();
  if (paused_.load()) return Reply{{"paused", true}};
  if (auto damaged = damaged_reply()) return *damaged;
  const platform::Clock& clock = *clock_;
  const auto start = clock.now();
  uint64_t max_bytes;
  uint32_t cpu_target_percent;
  {
    std::shared_lock lock(config_mu_);
    max_bytes = config_.max_content_file_bytes;
    cpu_target_percent = config_.cpu_target_percent;
  }
  db::Throttle throttle(cpu_target_percent, clock);
  db::Throttle external_throttle(std::min(cpu_target_percent, db::kExternalCpuPercent), clock);
  throttle.cancel = external_throttle.cancel = &cancel.flag();

  std::vector<std::string> offline;
  {
    std::shared_lock lock(volumes_mu_);
    offline = offline_volumes_;
  }
  std::vector<DeferredFile> deferred;
  std::vector<DeferredFile> second_tries;
  {
    std::lock_guard lock(deferred_mu_);
    deferred = deferred_;
    second_tries.assign(second_tries_.begin(), second_tries_.end());
  }
  const Takeable takeable{offline, deferred};
  Result<std::vector<PendingFile>> pending;
  uint64_t epoch;
  {
    std::lock_guard lock(writer_mu_);
    epoch = epoch_.load();
    if (Status queue = db::add_queue_index(writer_); !queue) {
      pending = fail(queue.error());
    } else {
      pending = list_pending(writer_, std::max(batch_files, 1u), takeable);
    }
  }
  if (!pending) {
    // Only a fault of the index's storage is worth the recent errors here.
    if (db::storage_fault(pending.error())) return indexing_failed(pending.error(), epoch);
    return error_reply(pending.error());
  }

  const auto budget = std::chrono::milliseconds(std::max(budget_ms, 1u));
  extract::Options options;
  options.fs = fs_;
  options.pdf = pdf_helper_;
  options.cancel = &cancel.flag();
  extract::Options roomy = options;
  roomy.pdf = extract::with_room(pdf_helper_);
  ContentTally tally;
  for (const PendingFile& file : *pending) {
    if (cancel.raised()) break;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start) > budget) break;
    const DeferredFile as_listed{file.id, file.size, file.mtime};
    const bool second_try = std::ranges::find(second_tries, as_listed) != second_tries.end();
    // No lock held.
    extract::Extraction extraction = extract::extract(file.path, max_bytes, second_try ? roomy : options);
    // Stopped by a cancel: nothing is known of the file, which stays pending.
    if (extraction.outcome == extract::Outcome::kStopped) break;
    db::Throttle& pacing = db::is_external_path(file.path) ? external_throttle : throttle;
    if (extraction.outcome == extract::Outcome::kOverLimit && !second_try) {
      // Maybe only a busy machine: pending, and read again with room.
      remember_second_try(as_listed);
      pacing.tick();
      continue;
    }
    if (second_try) forget_second_try(as_listed);
    if (!record_content(file, std::move(extraction), tally)) continue;
    if (tally.storage_failure) break;
    pacing.tick();
    if (tally.drive_gone) {
      deferred.push_back(as_listed);
      {
        std::lock_guard lock(deferred_mu_);
        deferred_.push_back(deferred.back());
      }
      clock.sleep_unless(kDriveGonePause, cancel.flag());
      break;
    }
  }
  note_errors(std::move(tally.messages));
  if (tally.storage_failure) return indexing_failed(*tally.storage_failure, epoch);

  Result<int64_t> remaining;
  {
    std::lock_guard lock(writer_mu_);
    remaining = count_takeable(writer_, takeable);
  }
  if (!remaining) return indexing_failed(remaining.error(), epoch);
  indexing_succeeded();
  return Reply{{"indexed", tally.indexed},
               {"ms", rounded_ms(clock.now() - start)},
               {"remaining", *remaining},
               {"skipped", tally.skipped}};
}

}  // namespace ferrow::engine
