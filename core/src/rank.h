// Whether a name matches what the user typed, how well, and the final order
// of candidates.
//
// Ranking looks at the name alone (a file's last path component or an
// application's name); the path only breaks ties. Texts are valid UTF-8.
// Every function is pure; any thread may call any of them at any time.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferrow::rank {

// In order of preference: a smaller value ranks first.
enum class MatchKind : uint8_t { Exact, Prefix, Word, Substring, Fuzzy };

// "exact", "prefix", "word", "substring" or "fuzzy".
std::string_view kind_name(MatchKind kind);

struct NameMatch {
  uint32_t score = 0;  // smaller is better; comparable only within one kind
  MatchKind kind = MatchKind::Exact;

  bool operator==(const NameMatch&) const = default;
};

// The comparison form of a name or query: white space trimmed, inner runs of
// it made one U+0020, every character replaced by its full lower-case
// mapping on its own (no final sigma).
std::string normalize(std::string_view text);

// The name without its last extension: everything before the last '.', unless
// that '.' is the first character. A view into name.
std::string_view stem(std::string_view name);

// Classifies how name matches query. The query must already be normalized
// (the parsed query's text); the name is taken as stored. No match: nullopt.
std::optional<NameMatch> match_name(std::string_view query, std::string_view name);

// Optimal-string-alignment distance (adjacent transposition costs one) when it
// is at most max, else nullopt. Refuses on the length difference before
// allocating and stops once a whole row exceeds max.
std::optional<size_t> osa_distance(std::u32string_view a, std::u32string_view b, size_t max);
inline std::optional<size_t> edit_distance(std::u32string_view a, std::u32string_view b, size_t max) {
  return osa_distance(a, b, max);
}

// Fields compare in declaration order, each ascending; the name's bytes
// compare as unsigned bytes, a proper prefix first.
struct SortKey {
  MatchKind kind = MatchKind::Exact;
  uint32_t score = 0;
  size_t name_chars = 0;  // Unicode scalar values of the name before normalizing
  std::string normalized_name;

  auto operator<=>(const SortKey&) const = default;
  bool operator==(const SortKey&) const = default;
};

SortKey sort_key(const NameMatch& match, std::string_view name);

struct Candidate {
  NameMatch match;
  std::string_view name;
  std::string_view path;
};

// The final order of two candidates: by sort key, then by path bytes.
std::strong_ordering compare(const Candidate& a, const Candidate& b);

// The best `limit` candidates (all of them when limit is 0) in final order:
// by key, then by path_of(candidate) bytes. Selects before sorting, so only
// the kept candidates are sorted, stably.
template <class T, class PathOf>
std::vector<T> top_by_key(std::vector<std::pair<SortKey, T>> candidates, size_t limit, PathOf path_of) {
  auto less = [&](const std::pair<SortKey, T>& a, const std::pair<SortKey, T>& b) {
    if (auto c = a.first <=> b.first; c != 0) return c < 0;
    return std::string_view(path_of(a.second)) < std::string_view(path_of(b.second));
  };
  if (limit != 0 && limit < candidates.size()) {
    std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(limit - 1),
                     candidates.end(), less);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(limit), candidates.end());
  }
  std::stable_sort(candidates.begin(), candidates.end(), less);
  std::vector<T> out;
  out.reserve(candidates.size());
  for (auto& c : candidates) out.push_back(std::move(c.second));
  return out;
}

}  // namespace ferrow::rank
