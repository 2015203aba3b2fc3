// Faults of the index's own storage: a full disk or an I/O error is told
// once, never blamed on a file, and ends when indexing succeeds again; a
// damaged index file is answered as damaged by every call until a wipe sets
// it aside and starts a new one.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "db/schema.h"
#include "db/storage_fault.h"
#include "engine/engine.h"
#include "platform/file.h"
#include "platform/os_error.h"

namespace ferrow::engine {

namespace {

constexpr const char* kIndexSuffixes[] = {"", "-wal", "-shm"};

// Renames from to to, replacing what is at to; a missing from removes to,
// so an older set-aside set keeps no part that this one lacks.
Status move_over(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != ENOENT) return fail(from + ": " + platform::os_error_text(errno));
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return fail(to + ": " + platform::os_error_text(errno));
  return {};
}

// Opens a new index at path as Engine::open does, with config stored.
Result<db::Connection> new_index(const std::string& path, const exclude::Config& config) {
  auto conn = db::open(path);
  if (!conn) return conn;
  if (auto s = db::migrate(*conn); !s) return fail(s.error());
  if (auto s = db::meta_set(*conn, db::kMetaConfig, exclude::config_to_text(config)); !s) return fail(s.error());
  for (const char* suffix : kIndexSuffixes) restrict(path + suffix, 0600);
  return conn;
}

}  // namespace

Result<std::string> set_aside_index(const std::string& path) {
  struct stat st;
  if (platform::holds_nul(path)) return fail(platform::os_error_text(EINVAL));
  if (::stat(path.c_str(), &st) != 0) return fail(path + ": " + platform::os_error_text(errno));
  if (S_ISDIR(st.st_mode)) return fail(path + ": " + platform::os_error_text(EISDIR));
  const std::string aside = path + std::string(kSetAsideSuffix);
  // The index file first: when it cannot move, nothing has.
  if (::rename(path.c_str(), aside.c_str()) != 0) return fail(path + ": " + platform::os_error_text(errno));
  for (const char* suffix : {"-wal", "-shm"}) {
    if (auto s = move_over(path + suffix, aside + suffix); !s) return fail(s.error());
  }
  return aside;
}

void Engine::note_damage(const std::string& message, uint64_t epoch) {
  if (db::storage_fault(message) != db::StorageFault::kDamaged) return;
  std::lock_guard lock(fault_mu_);
  // Only ever raised: a late report about a file set aside changes nothing.
  if (damaged_epoch_.load() >= epoch) return;
  damaged_epoch_.store(epoch);
  damage_message_ = message;
}

std::optional<Reply> Engine::damaged_reply() {
  if (damaged_epoch_.load() != epoch_.load()) return std::nullopt;
  std::lock_guard lock(fault_mu_);
  return error_reply(damage_message_);
}

Reply Engine::indexing_failed(const std::string& message, uint64_t epoch) {
  note_damage(message, epoch);
  bool tell = true;
  if (db::storage_fault(message)) {
    std::lock_guard lock(fault_mu_);
    tell = lasting_fault_ != message;
    lasting_fault_ = message;
  }
  if (tell) note_errors(message);
  return error_reply(message);
}

void Engine::indexing_succeeded() {
  std::lock_guard lock(fault_mu_);
  lasting_fault_.reset();
}

Reply Engine::replace_damaged_index(const exclude::Config& config) {
  std::unique_lock files(files_mu_);
  auto aside = set_aside_index(db_path_);
  if (!aside) {
    // The index is as damaged as before.
    Reply reply = error_reply(aside.error());
    reply["fault"] = db::storage_fault_name(db::StorageFault::kDamaged);
    return reply;
  }
  auto fresh = new_index(db_path_, config);
  if (!fresh) {
    // Put the damaged set back, so the engine and its file stay together.
    for (const char* suffix : kIndexSuffixes) (void)::unlink((db_path_ + suffix).c_str());
    for (const char* suffix : kIndexSuffixes) (void)::rename((*aside + suffix).c_str(), (db_path_ + suffix).c_str());
    return error_reply(fresh.error());
  }
  {
    db::Connection old_writer = std::exchange(writer_, std::move(*fresh));
    std::vector<db::Connection> idle;
    {
      std::lock_guard lock(readers_mu_);
      epoch_.fetch_add(1);
      idle.swap(readers_);
    }
    files.unlock();
    // The old connections close here. SQLite sees their file moved and
    // leaves the log and shared memory of that name, the new index's now,
    // alone.
  }
  indexing_succeeded();
  return Reply{{"ok", true}, {"set_aside", *aside}};
}

}  // namespace ferrow::engine
