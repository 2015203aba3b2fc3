// The configuration reader through the export: any text (cut at its first
// NUL, as a C string is) sent to fw_configure on an open engine. Every answer
// is the configuration in force, and the same as the stored one, or one of
// the two errors; a refused patch changes nothing.
#include <nlohmann/json.hpp>

#include "exclude.h"
#include "ferrow.h"
#include "support.h"

using nlohmann::json;

namespace {

FwEngine* engine() {
  static FwEngine* e = [] {
    FwEngine* opened = fw_engine_open((ferrow::fuzz::Scratch::get().dir() + "/index.sqlite").c_str());
    if (!opened) ferrow::fuzz::broken("the engine does not open", __FILE__, __LINE__);
    return opened;
  }();
  return e;
}

json reply(char* text) {
  FUZZ_CHECK(text != nullptr);
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  fw_string_free(text);
  FUZZ_CHECK(value.is_object());
  return value;
}

json stored() {
  json meta = reply(fw_meta_get(engine(), "config"));
  FUZZ_CHECK(meta.contains("value") && meta["value"].is_string());
  auto config = ferrow::exclude::config_from_text(meta["value"].get<std::string>());
  FUZZ_CHECK(config);
  return ferrow::exclude::config_to_json(*config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every input starts from the defaults, so that it alone decides the answer.
  static const std::string defaults = ferrow::exclude::config_to_json({}).dump();
  json reset = reply(fw_configure(engine(), defaults.c_str()));
  FUZZ_CHECK(!reset.contains("error"));

  std::string text(ferrow::fuzz::as_text(data, size));
  json answer = reply(fw_configure(engine(), text.c_str()));
  if (answer.contains("error")) {
    FUZZ_CHECK(answer.size() == 1 && answer["error"].is_string());
    const std::string& message = answer["error"].get_ref<const std::string&>();
    FUZZ_CHECK(message == "config must be a JSON object" || message.starts_with("bad config: "));
    FUZZ_CHECK(stored() == reset);
    return 0;
  }
  FUZZ_CHECK(answer.size() == 8);
  auto in_force = ferrow::exclude::config_from_json(answer);
  FUZZ_CHECK(in_force);
  FUZZ_CHECK(in_force->cpu_target_percent >= 1 && in_force->cpu_target_percent <= 100);
  FUZZ_CHECK(stored() == answer);
  return 0;
}
