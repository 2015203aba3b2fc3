/*
 * Reads and writes single meta entries on the writer connection, so a call waits while a scan,
 * batch or wipe holds it.
 */
#include "db/schema.h"
#include "engine/engine.h"

namespace ferrow::engine {

Reply Engine::meta_get(std::string_view key) {
  if (auto damaged = damaged_reply()) return *damaged;
  std::lock_guard lock(writer_mu_);
  auto value = db::meta_get(writer_, key);
  if (!value) {
    // The writer lock keeps a wipe from raising the epoch meanwhile, so it names the file that
    // failed.
    note_damage(value.error(), epoch_.load());
    return error_reply(value.error());
  }
  return Reply{{"value", *value ? Reply(**value) : Reply(nullptr)}};
}

Reply Engine::meta_set(std::string_view key, std::string_view value) {
  if (auto damaged = damaged_reply()) return *damaged;
  std::lock_guard lock(writer_mu_);
  if (auto s = db::meta_set(writer_, key, value); !s) {
    note_damage(s.error(), epoch_.load());
    return error_reply(s.error());
  }
  return Reply{{"ok", true}};
}

}  // namespace ferrow::engine
