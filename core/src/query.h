// The query language typed into the launcher: words, quoted phrases and
// modifiers (key:value) for extensions and kinds, folders, names, sizes and
// modification ages; the full-text expression for the content index; and the
// JSON form of a parsed query.
//
// Texts are valid UTF-8. Pure functions; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ferrow::query {

enum class SizeOp : uint8_t { Gt, Ge, Lt, Le };

// "Gt", "Ge", "Lt" or "Le".
std::string_view size_op_name(SizeOp op);

struct SizeBound {
  SizeOp op = SizeOp::Ge;
  uint64_t bytes = 0;

  bool operator==(const SizeBound&) const = default;
};

struct Filters {
  // ASCII-lower-cased, without leading dots, sorted by bytes, unique; may hold
  // the empty extension (from a value made only of dots).
  std::vector<std::string> extensions{};
  bool folders_only = false;
  bool names_only = false;
  std::optional<std::string> folder{};  // exactly as typed
  std::optional<SizeBound> size{};
  std::optional<int64_t> modified_within_secs{};  // never negative from parse

  // Nothing set at all; names_only counts as set.
  bool is_empty() const;
  bool operator==(const Filters&) const = default;
};

struct Query {
  std::string text{};                // every normalized plain token and name: value, joined with U+0020
  std::vector<std::string> terms{};  // normalized plain tokens that are not phrases, and name: values
  std::vector<std::string> phrases{};  // normalized quoted tokens that hold a space
  Filters filters{};

  bool operator==(const Query&) const = default;
};

// Never fails: whatever is not a readable modifier is searched as words.
Query parse(std::string_view text);

// The FTS5 match expression over the content index: every phrase, then every
// term, in double quotes (inner quotes doubled), joined with " AND "; the last
// term is a prefix query when there is no phrase and it is longer than two
// characters. Pieces that hold no character the index tokenizes (letters,
// numbers, private use) could match nothing and are left out. nullopt when
// no piece remains.
std::optional<std::string> fts_content_expr(const Query& query);

// {"filters": {...}, "phrases": [...], "terms": [...], "text": "..."} with
// the keys of every object in ascending byte order.
nlohmann::json query_to_json(const Query& query);

}  // namespace ferrow::query
