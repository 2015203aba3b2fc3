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
  std::lock_guard lock(writer_mu_);
  Status wiped = writer_.exec(kWipeBatch);
  std::vector<db::Connection> idle;
  {
    std::lock_guard pool(readers_mu_);
    idle.swap(readers_);
  }
  idle.clear();
  (void)writer_.exec("VACUUM;");
  // The vacuumed copy sits in the write-ahead log until a checkpoint; copy
  // it back now and empty the log, so the files shrink while the engine is
  // open. Best effort, like the vacuum: a search still reading keeps them.
  (void)writer_.exec("PRAGMA wal_checkpoint(TRUNCATE);");
  return wiped ? Reply{{"ok", true}} : error_reply(wiped.error());
}

}  // namespace ferrow::engine
