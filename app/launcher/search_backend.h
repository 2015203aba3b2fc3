// What the search model asks of the engine: the three searches and the start
// of a query generation. The application's implementation goes through
// `Core`; tests script one.
//
// Threads: beginQuery and searchApps on the main thread; searchNames and
// searchContent on the search pools, possibly at the same time as each
// other and as the main thread's calls.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher/search_types.h"

namespace ferrow::app {

// One search's answer, as far as the launcher reads it.
struct SearchAnswer {
  std::vector<SearchHit> results;
  std::optional<int64_t> total;
  std::optional<double> ms;
  std::optional<std::string> suggestion;  // content searches only
  bool cancelled = false;                 // a newer generation interrupted it
};

// An answer, or its failure (an engine error, a reply that does not decode,
// no reply at all).
using SearchOutcome = std::expected<SearchAnswer, SearchFailure>;

class SearchBackend {
 public:
  virtual ~SearchBackend() = default;
  // Raises the engine's query generation to at least `generation`, so that
  // searches of older generations stop early and answer cancelled.
  virtual void beginQuery(uint64_t generation) = 0;
  virtual SearchOutcome searchApps(const std::string& text, uint32_t limit) = 0;
  virtual SearchOutcome searchNames(const std::string& text, uint32_t limit, uint64_t generation) = 0;
  virtual SearchOutcome searchContent(const std::string& text, uint32_t limit, uint64_t generation) = 0;
};

}  // namespace ferrow::app
