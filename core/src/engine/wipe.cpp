#include "db/schema.h"
#include "db/storage_fault.h"
#include "engine/engine.h"

namespace ferrow::engine {

namespace {

// One statement per line, each committed on its own; the first failure ends
// the batch. The schema version and the configuration survive.
constexpr std::string_view kWipeBatch =
    "DELETE FROM files;\n"
    "DELETE FROM dirs;\n"
    "INSERT INTO names(names) VALUES ('rebuild');\n"
    "DELETE FROM bodies;\n"
    "DELETE FROM texts;\n"
    "INSERT INTO bodies(bodies) VALUES ('optimize');\n"
    "DELETE FROM meta WHERE key IN ('last_full_scan', 'scan_gen', 'fsevents_last_id', 'last_scan_complete');\n";

}  // namespace

Reply Engine::wipe() {
  // Set before waiting, so a running scan lets go of the writer soon.
  cancels_.raise_all();
  {
    // Row ids start over in an empty index.
    std::lock_guard lock(deferred_mu_);
    deferred_.clear();
    second_tries_.clear();
  }
  // Held throughout, so that a new index gets the configuration in force.
  std::lock_guard serial(configure_mu_);
  exclude::Config config;
  {
    std::shared_lock lock(config_mu_);
    config = config_;
  }
  std::lock_guard lock(writer_mu_);
  Status wiped;
  if (!damaged_reply()) wiped = empty_index(epoch_.load());
  // Emptying a damaged file cannot be trusted: a new one takes its place.
  if (damaged_reply()) return replace_damaged_index(config);
  if (!wiped) return error_reply(wiped.error());
  indexing_succeeded();
  return Reply{{"ok", true}};
}

Status Engine::empty_index(uint64_t epoch) {
  Status wiped = writer_.exec(kWipeBatch);
  std::vector<db::Connection> idle;
  {
    std::lock_guard pool(readers_mu_);
    idle.swap(readers_);
  }
  idle.clear();
  if (!wiped) note_damage(wiped.error(), epoch);
  Status vacuumed = damaged_reply() ? Status() : writer_.exec("VACUUM;");
  if (!vacuumed) note_damage(vacuumed.error(), epoch);
  // The vacuumed copy sits in the write-ahead log until a checkpoint; copy
  // it back now and empty the log, so the files shrink while the engine is
  // open. Best effort, like the vacuum: a search still reading keeps them.
  (void)writer_.exec("PRAGMA wal_checkpoint(TRUNCATE);");
  // A failure that names no fault of the disk may come of a damaged file, on
  // which a wipe cannot be trusted.
  auto unexplained = [](const Status& s) { return !s && !db::storage_fault(s.error()); };
  if ((unexplained(wiped) || unexplained(vacuumed)) && !damaged_reply()) {
    auto intact = db::quick_check(writer_);
    if (!intact) {
      note_damage(intact.error(), epoch);
    } else if (!*intact) {
      note_damage(std::string(db::kMalformed), epoch);
    }
  }
  return wiped;
}

}  // namespace ferrow::engine
