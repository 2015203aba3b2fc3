// The reader pool, the interrupting progress handler and the recent errors.
#include <sqlite3.h>

#include "db/schema.h"
#include "engine/engine.h"

namespace ferrow::engine {

// SQLite keeps only the pointer to this guard, which removes the handler
// before it goes; equal generations do not interrupt.
int InterruptAbove::on_progress(void* self) {
  const auto* guard = static_cast<const InterruptAbove*>(self);
  return guard->generation_->load() > guard->captured_ ? 1 : 0;
}

InterruptAbove::InterruptAbove(db::Connection& conn, const std::atomic<uint64_t>* generation, uint64_t captured)
    : conn_(conn), generation_(generation), captured_(captured) {
  if (generation_ != nullptr) sqlite3_progress_handler(conn_.handle(), kProgressPeriodSteps, on_progress, this);
}

InterruptAbove::~InterruptAbove() { sqlite3_progress_handler(conn_.handle(), 0, nullptr, nullptr); }

Result<Engine::Reader> Engine::take_reader() {
  {
    std::lock_guard lock(readers_mu_);
    if (!readers_.empty()) {
      db::Connection conn = std::move(readers_.back());
      readers_.pop_back();
      return Reader{std::move(conn), epoch_.load()};
    }
  }
  std::shared_lock files(files_mu_);
  const uint64_t epoch = epoch_.load();
  // Opening reads the file (its journal mode), which opens the log and the
  // shared memory by their names too: all three of one index file.
  auto conn = db::open(db_path_);
  Status usable = conn ? conn->exec("PRAGMA query_only=1;") : Status(fail(conn.error()));
  if (!usable) {
    note_damage(usable.error(), epoch);
    return fail(usable.error());
  }
  return Reader{std::move(*conn), epoch};
}

void Engine::give_back_reader(Reader reader) {
  std::unique_lock lock(readers_mu_);
  // A reader of a file set aside is never used again, nor one that could
  // not end its read transaction: it would keep an old state, and the log,
  // pinned while it waits.
  if (reader.epoch == epoch_.load() && !reader.conn.in_transaction() && readers_.size() < kMaxIdleReaders) {
    readers_.push_back(std::move(reader.conn));
    return;
  }
  lock.unlock();
  // The connection closes here, outside the pool's lock. One of a file set
  // aside leaves that file's log and shared memory alone: SQLite sees the
  // file moved and neither checkpoints nor deletes them by name, which are
  // the new index's names now.
}

size_t Engine::idle_readers() {
  std::lock_guard lock(readers_mu_);
  return readers_.size();
}

void Engine::note_errors(std::string message) {
  std::vector<std::string> one;
  one.push_back(std::move(message));
  note_errors(std::move(one));
}

void Engine::note_errors(std::vector<std::string> messages) {
  std::lock_guard lock(errors_mu_);
  for (auto& m : messages) recent_errors_.push_back(std::move(m));
  while (recent_errors_.size() > kMaxRecentErrors) recent_errors_.pop_front();
}

}  // namespace ferrow::engine
