// JSON text read with the parser's own message on failure, and the depth of
// a value read from outside.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Whether the value holds arrays or objects nested more than max_depth deep
// (a scalar is at depth 0, the elements of a top-level array at depth 1).
// Iterative: outside values may be nested far beyond what recursion over them
// (copying one, say) survives.
inline bool nested_deeper_than(const nlohmann::json& value, size_t max_depth) {
  std::vector<std::pair<const nlohmann::json*, size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (depth == max_depth) return true;
    for (const auto& child : *v) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace ferrow
