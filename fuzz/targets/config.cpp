// The indexing configuration as stored in the index and as patched by the app:
// JSON text of any shape. A configuration that reads must survive a round trip
// through its JSON form and compile into rules.
#include <nlohmann/json.hpp>

#include "exclude.h"
#include "support.h"

using ferrow::exclude::Config;
using nlohmann::json;

namespace {

void exercise_rules(const Config& config) {
  ferrow::exclude::Rules rules(config);
  for (const std::string& root : rules.roots) {
    (void)rules.path_excluded(root);
    (void)rules.path_excluded(root + "/node_modules/x");
  }
  for (const std::string& path : rules.exclude_paths) (void)rules.path_excluded(path);
  for (const std::string& name : config.exclude_names) (void)rules.name_excluded(name, true);
  for (const std::string& ext : config.exclude_extensions) {
    (void)rules.name_excluded("a." + ext, false);
    (void)rules.is_package(ext);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = ferrow::fuzz::as_text(data, size);

  // The stored form, read straight from text.
  if (auto config = ferrow::exclude::config_from_text(text)) {
    json back = ferrow::exclude::config_to_json(*config);
    auto again = ferrow::exclude::config_from_json(back);
    FUZZ_CHECK(again && *again == *config);
    // Paths and names are only known to be valid UTF-8 when they came from JSON.
    auto reread = ferrow::exclude::config_from_text(back.dump());
    FUZZ_CHECK(reread && *reread == *config);
    exercise_rules(*config);
  }

  // A patch: any JSON value, parsed first, repeated keys keeping their last value.
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) {
    if (auto config = ferrow::exclude::config_from_json(value)) exercise_rules(*config);
  }
  return 0;
}
