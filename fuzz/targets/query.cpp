// The query language as typed into the launcher (the exports read it as
// UTF-8 with invalid sequences replaced).
#include <algorithm>

#include <nlohmann/json.hpp>

#include "query.h"
#include "support.h"
#include "util/unicode.h"

namespace {

// Pieces in double quotes (inner quotes doubled), the last one perhaps
// followed by "*", joined by " AND ".
bool well_formed_expression(std::string_view expr) {
  size_t i = 0;
  for (;;) {
    if (i >= expr.size() || expr[i] != '"') return false;
    ++i;
    for (;;) {
      if (i >= expr.size()) return false;
      if (expr[i] == '"') {
        if (i + 1 < expr.size() && expr[i + 1] == '"') {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
    if (i < expr.size() && expr[i] == '*') {
      ++i;
      return i == expr.size();
    }
    if (i == expr.size()) return true;
    if (expr.substr(i, 5) != " AND ") return false;
    i += 5;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = ferrow::unicode::lossy_utf8(ferrow::fuzz::as_text(data, size));
  ferrow::query::Query q = ferrow::query::parse(text);

  for (const std::string& t : q.terms) FUZZ_CHECK(!t.empty() && ferrow::unicode::is_valid_utf8(t));
  for (const std::string& p : q.phrases) {
    FUZZ_CHECK(p.find(' ') != std::string::npos && ferrow::unicode::is_valid_utf8(p));
  }
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(q.text));
  FUZZ_CHECK(q.text.empty() == (q.terms.empty() && q.phrases.empty()));
  const auto& exts = q.filters.extensions;
  FUZZ_CHECK(std::adjacent_find(exts.begin(), exts.end(), std::greater_equal<>()) == exts.end());
  FUZZ_CHECK(!q.filters.modified_within_secs || *q.filters.modified_within_secs >= 0);
  FUZZ_CHECK(q.filters.is_empty() == (q.filters == ferrow::query::Filters{}));

  // The reply form must serialise (it throws on text that is not UTF-8).
  std::string json = ferrow::query::query_to_json(q).dump();
  FUZZ_CHECK(nlohmann::json::accept(json));

  if (auto expr = ferrow::query::fts_content_expr(q)) {
    FUZZ_CHECK(well_formed_expression(*expr));
    FUZZ_CHECK(!q.terms.empty() || !q.phrases.empty());
  }
  return 0;
}
