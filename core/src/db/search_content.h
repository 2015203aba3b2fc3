// Content search: the indexed files whose extracted text matches a query,
// through the full-text table `bodies`, ranked by bm25, filtered, with hits on
// offline volumes dropped and an excerpt for each hit returned; and the
// did-you-mean word from the vocabulary of `bodies`.
//
// Both run on the caller's thread on a reader connection that belongs to the
// search while it runs; they only read. A database error, an interruption by
// the connection's progress handler included, ends them with that error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "query.h"
#include "util/result.h"

namespace ferrow::db {

// Rows read beyond the limit, so that hits dropped as offline leave room.
inline constexpr size_t kContentExtraRows = 50;
// Words in an excerpt.
inline constexpr size_t kExcerptWords = 24;
// Vocabulary rows the suggestion reads at most.
inline constexpr int64_t kSuggestRows = 20000;

struct ContentHit {
  std::string name;
  std::string path;
  int64_t size = 0;     // bytes
  int64_t mtime = 0;    // seconds since 1970
  double score = 0;     // the negated bm25: higher is better
  std::string excerpt;  // empty when no stored text could be read

  bool operator==(const ContentHit&) const = default;
};

struct ContentResults {
  std::vector<ContentHit> hits;  // at most the limit, best first
  uint64_t total = 0;            // hits left among the rows read after dropping offline ones; at most limit + 50
};

// limit is at least 1. offline_volumes: mount paths without trailing "/".
// overtaken, when given, is asked between excerpts, which are made outside
// SQLite where an interrupt cannot reach: true ends the search with the error
// "interrupted".
Result<ContentResults> search_content(Connection& conn, const query::Query& query, size_t limit,
                                      const std::vector<std::string>& offline_volumes,
                                      const std::function<bool()>& overtaken = {});

// A vocabulary word within edit distance 1 (2 from 8 characters on) of term
// that begins with the same character: the closest, then the one in most
// documents, then the smallest by bytes. None for a term of 3 characters or
// fewer, without touching the database.
Result<std::optional<std::string>> suggest(Connection& conn, std::string_view term);

}  // namespace ferrow::db
