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
  cancel_.store(true);
  std::lock_guard lock(writer_mu_);
  Status wiped = writer_.exec(kWipeBatch);
  std::vector<db::Connection> idle;
  {
    std::lock_guard pool(readers_mu_);
    idle.swap(readers_);
  }
  idle.clear();
  (void)writer_.exec("VACUUM;");
  return wiped ? Reply{{"ok", true}} : error_reply(wiped.error());
}

}  // namespace ferrow::engine
