// File-name search: candidate files and folders gathered by a widening
// sequence of statements (exact names, name prefixes, the trigram index over
// names, and a fuzzy trigram match when little was found), classified and
// scored by rank::match_name, cut to the limit and given full paths. A query
// of filters only lists the newest entries that pass them.
//
// Runs on the caller's thread on a reader connection that belongs to this
// search while it runs; only reads. Any database error, an interruption by
// the connection's progress handler included, ends the search with that
// error and no partial list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "query.h"
#include "rank.h"
#include "util/result.h"

namespace ferrow::db {

// Counted rows read per statement before reading stops and `more` is set;
// also the statement limit of a candidate statement without a relative
// folder set.
inline constexpr int64_t kNameRowCap = 1500;
// The statement limit of candidate statements when a relative folder set
// exists, and the cap on name candidates that filters are applied to.
inline constexpr int64_t kNameWideLimit = 15000;
// The fuzzy stage runs when fewer candidates than this scored...
inline constexpr size_t kFuzzyBelowScored = 10;
// ...and the text holds at least this many characters that are not white space.
inline constexpr size_t kFuzzyMinChars = 4;

struct NameHit {
  std::string name;
  std::string path;
  bool is_dir = false;
  int64_t size = 0;                               // bytes, as stored
  int64_t mtime = 0;                              // seconds since 1970, as stored
  rank::MatchKind kind = rank::MatchKind::Exact;  // exact for every hit of a filter-only query

  bool operator==(const NameHit&) const = default;
};

struct NameResults {
  std::vector<NameHit> hits;
  uint64_t total = 0;  // matches ranked before the cut; a filter-only query counts its hits
  bool more = false;   // a statement stopped at its row cap: further matches may exist
};

// Reads only query.text and query.filters. offline_volumes: mount paths of
// offline volumes, without trailing "/"; hits at or below them are dropped.
Result<NameResults> search_names(Connection& conn, const query::Query& query, size_t limit,
                                 const std::vector<std::string>& offline_volumes);

// The trigram match expression: the text's pieces between spaces that have
// at least 3 characters, quoted, joined with " AND "; empty when none has.
std::string trigram_expr(std::string_view text);
// The fuzzy match expression: every run of 3 consecutive characters of the
// text with its white space removed, sorted by bytes, unique, quoted, joined
// with " OR "; empty when the text has fewer than 3 such characters.
std::string fuzzy_expr(std::string_view text);

}  // namespace ferrow::db
