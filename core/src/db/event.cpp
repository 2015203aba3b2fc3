/*
 * Turns JSON into change events, from a value already parsed or from raw text. The text route
 * parses with a callback that watches for repeated keys, then passes each element of the array to
 * the same conversion the parsed route uses, which picks the object or the array form. Errors come
 * back as results with a message, and the first bad element drops the events converted before it.
 */
#include "db/event.h"

#include <nlohmann/json.hpp>

#include "exclude.h"
#include "util/json.h"

namespace ferrow::db {

using nlohmann::json;

namespace {

Result<Event> event_from_object(const json& value) {
  Event e;
  auto path = value.find("path");
  if (path == value.end()) return fail("missing field `path`");
  if (!path->is_string()) return fail(std::string("invalid type for path: expected a string, found ") + path->type_name());
  e.path = path->get<std::string>();
  // A missing key leaves the default false, while an explicit null is refused like any other value
  // that is not a boolean.
  if (auto rec = value.find("recursive"); rec != value.end()) {
    if (!rec->is_boolean()) {
      return fail(std::string("invalid type for recursive: expected a boolean, found ") + rec->type_name());
    }
    e.recursive = rec->get<bool>();
  }
  return e;
}

Result<Event> event_from_array(const json& value) {
  // This must come before the indexing below: reading past the end of a const JSON array is
  // undefined in nlohmann.
  if (value.empty() || value.size() > 2) {
    return fail("invalid length " + std::to_string(value.size()) + ": an event array holds one or two elements");
  }
  if (!value[0].is_string()) {
    return fail(std::string("invalid type for path: expected a string, found ") + value[0].type_name());
  }
  Event e{value[0].get<std::string>(), false};
  if (value.size() == 2) {
    if (!value[1].is_boolean()) {
      return fail(std::string("invalid type for recursive: expected a boolean, found ") + value[1].type_name());
    }
    e.recursive = value[1].get<bool>();
  }
  return e;
}

}  // namespace

Result<Event> event_from_json(const json& value) {
  if (value.is_object()) return event_from_object(value);
  if (value.is_array()) return event_from_array(value);
  return fail(std::string("invalid type: expected an event object or array, found ") + value.type_name());
}

Result<std::vector<Event>> events_from_text(std::string_view text) {
  // nlohmann's lexer silently skips a leading UTF-8 mark, so it has to be refused before parsing.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("a byte-order mark is not allowed before the events");
  // Objects that are elements of the top-level array start at depth 1; their
  // keys come at depth 2.
  exclude::StringSet keys;
  std::string duplicate;
  auto on_event = [&](int depth, json::parse_event_t event, json& parsed) {
    // Each element starts with no keys seen, so "path" in two different events is no repeat. In
    // [{"path":"/a","path":"/b"}] the second insert fails and "path" is remembered. Keys of
    // objects nested inside an event come deeper and are not compared.
    if (depth == 1 && event == json::parse_event_t::object_start) keys.clear();
    if (depth == 2 && event == json::parse_event_t::key && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!keys.insert(key).second && duplicate.empty()) duplicate = key;
    }
    return true;
  };
  auto parsed = parse_json(text, on_event);
  if (!parsed) return fail(parsed.error());
  if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");
  json& value = *parsed;
  if (!value.is_array()) return fail(std::string("invalid type: expected an array of events, found ") + value.type_name());
  std::vector<Event> events;
  events.reserve(value.size());
  for (const json& element : value) {
    auto e = event_from_json(element);
    if (!e) return fail(e.error());
    events.push_back(std::move(*e));
  }
  return events;
}

}  // namespace ferrow::db
