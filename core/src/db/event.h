// One changed path of a change batch, as the app sends it, and its JSON forms:
// {"path": "/a", "recursive": true} (recursive defaults to false, other keys
// ignored) or ["/a", true] / ["/a"].
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "util/result.h"

namespace ferrow::db {

struct Event {
  std::string path;
  bool recursive = false;  // everything below the path may have changed

  bool operator==(const Event&) const = default;
};

// One event from a parsed value. A parsed value keeps no repeated keys, so
// read texts with events_from_text, which refuses them.
Result<Event> event_from_json(const nlohmann::json& value);

// A text holding exactly one JSON array of events, with JSON white space
// around it and no byte-order mark. A key given twice in an event object,
// or any element that is no event, fails the whole list.
Result<std::vector<Event>> events_from_text(std::string_view text);

}  // namespace ferrow::db
