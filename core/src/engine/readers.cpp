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

Result<db::Connection> Engine::take_reader() {
  {
    std::lock_guard lock(readers_mu_);
    if (!readers_.empty()) {
      db::Connection conn = std::move(readers_.back());
      readers_.pop_back();
      return conn;
    }
  }
  auto conn = db::open(db_path_);
  if (!conn) return fail(conn.error());
  if (auto s = conn->exec("PRAGMA query_only=1;"); !s) return fail(s.error());
  return conn;
}

void Engine::give_back_reader(db::Connection conn) {
  std::unique_lock lock(readers_mu_);
  if (readers_.size() < kMaxIdleReaders) {
    readers_.push_back(std::move(conn));
    return;
  }
  lock.unlock();
  // conn closes here, outside the pool's lock.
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
