// JSON text read with the parser's own message on failure.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace ferrow {

// Parses text, calling on_event for each parse event (nlohmann's callback
// form). A failure gives the parser's message without its
// "[json.exception...] " prefix.
template <typename OnEvent>
Result<nlohmann::json> parse_json(std::string_view text, OnEvent on_event) {
  try {
    return nlohmann::json::parse(text.begin(), text.end(), on_event);
  } catch (const nlohmann::json::exception& e) {
    std::string what = e.what();
    if (auto pos = what.find("] "); pos != std::string::npos) what.erase(0, pos + 2);
    return fail(what);
  }
}

}  // namespace ferrow
