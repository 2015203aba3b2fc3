// The event list of a change batch, as the app sends it: JSON text of any
// shape. A list that reads must read again, unchanged, from its own JSON form.
#include <nlohmann/json.hpp>

#include "db/event.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto events = ferrow::db::events_from_text(ferrow::fuzz::as_text(data, size));
  if (!events) {
    FUZZ_CHECK(!events.error().empty());
    return 0;
  }
  nlohmann::json objects = nlohmann::json::array();
  nlohmann::json pairs = nlohmann::json::array();
  for (const ferrow::db::Event& e : *events) {
    objects.push_back({{"path", e.path}, {"recursive", e.recursive}});
    pairs.push_back(e.recursive ? nlohmann::json{e.path, true} : nlohmann::json::array({e.path}));
  }
  auto from_objects = ferrow::db::events_from_text(objects.dump());
  FUZZ_CHECK(from_objects && *from_objects == *events);
  auto from_pairs = ferrow::db::events_from_text(pairs.dump(2));
  FUZZ_CHECK(from_pairs && *from_pairs == *events);
  return 0;
}
