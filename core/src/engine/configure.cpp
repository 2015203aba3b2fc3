#include <algorithm>

#include "db/schema.h"
#include "engine/engine.h"
#include "util/json.h"

namespace ferrow::engine {

namespace {

// Far more than any configuration needs (three levels), far less than what
// would exhaust the stack of code that recurses over a value.
constexpr size_t kMaxPatchDepth = 32;

// Each key of an object patch that names a field replaces that field whole;
// other keys, and patches that are not objects, change nothing.
nlohmann::json merge(nlohmann::json current, nlohmann::json patch) {
  if (!patch.is_object()) return current;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (auto field = current.find(it.key()); field != current.end()) *field = std::move(it.value());
  }
  return current;
}

}  // namespace

Reply Engine::configure(nlohmann::json patch) {
  if (nested_deeper_than(patch, kMaxPatchDepth)) {
    return error_reply("bad config: values nested deeper than " + std::to_string(kMaxPatchDepth) + " levels");
  }
  std::lock_guard serial(configure_mu_);
  exclude::Config current;
  {
    std::shared_lock lock(config_mu_);
    current = config_;
  }
  auto next = exclude::config_from_json(merge(exclude::config_to_json(current), std::move(patch)));
  if (!next) return error_reply("bad config: " + next.error());
  next->cpu_target_percent = std::clamp<uint32_t>(next->cpu_target_percent, 1, 100);
  {
    std::lock_guard lock(writer_mu_);
    if (auto s = db::meta_set(writer_, db::kMetaConfig, exclude::config_to_text(*next)); !s) {
      note_damage(s.error(), epoch_.load());
      return error_reply(s.error());
    }
  }
  exclude::Rules rules(*next, index_files_);
  {
    std::unique_lock lock(rules_mu_);
    rules_ = std::move(rules);
  }
  {
    std::unique_lock lock(config_mu_);
    config_ = *next;
  }
  return exclude::config_to_json(*next);
}

}  // namespace ferrow::engine
