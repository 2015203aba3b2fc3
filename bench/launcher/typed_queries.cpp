/*
 * Gathers the query texts for a run and cuts a query into the growing prefixes that typing it
 * produces.
 */
#include "typed_queries.h"

namespace ferrow::bench {

std::vector<std::string> typed_queries(const nlohmann::json& summary) {
  std::vector<std::string> out = {"proposal", "README.md", "invoi", "voice", "budget 2021",
                                  "reciept", "ext:pdf", "in:Documents report"};
  const nlohmann::json q = summary.is_object() ? summary.value("queries", nlohmann::json::object())
                                                : nlohmann::json::object();
  // Held in a variable because the two-word query reuses it: the defaults give "mismatched
  // fenced".
  const std::string common = q.value("common", "mismatched");
  out.insert(out.end(), {common, q.value("rare", "kickstand"), common + " " + q.value("second", "fenced"),
                         "\"" + q.value("phrase", "pundits mindful") + "\"", q.value("miss", "mimsatched")});
  return out;
}

std::vector<std::string> keys_of(const std::string& query) {
  std::vector<std::string> out;
  for (size_t n = 1; n <= query.size(); ++n) {
    // No prefix may end inside a UTF-8 sequence: for "é" (C3 A9) length 1 is skipped, as A9 is a
    // continuation byte.
    const bool inside_a_character = n < query.size() && (static_cast<unsigned char>(query[n]) & 0xC0) == 0x80;
    if (!inside_a_character) out.push_back(query.substr(0, n));
  }
  return out;
}

}  // namespace ferrow::bench
