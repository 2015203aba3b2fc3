// The queries the launcher bench types, one key at a time: the name queries
// of the whole-system bench, then the documents' own from the document
// corpus's summary (defaults when it names none).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrow::bench {

std::vector<std::string> typed_queries(const nlohmann::json& summary);

// The texts a query passes through as it is typed, one character more each:
// its first character, its first two, ... the whole query.
std::vector<std::string> keys_of(const std::string& query);

}  // namespace ferrow::bench
