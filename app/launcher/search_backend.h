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

namespace ferrow::app {

// One hit of an answer, whichever search gave it; fields a search does not
// report stay empty.
struct SearchHit {
  std::string name;
  std::string path;
  bool isDir = false;
  std::optional<std::string> kind;
  std::optional<int64_t> size;   // bytes
  std::optional<double> mtime;   // seconds since 1970-01-01 UTC
  std::optional<std::string> excerpt;
  std::optional<std::string> bundleID;

  bool operator==(const SearchHit&) const = default;
};

// One search's answer, as far as the launcher reads it.
struct SearchAnswer {
  std::vector<SearchHit> results;
  std::optional<int64_t> total;
  std::optional<double> ms;
  std::optional<std::string> suggestion;  // content searches only
  bool cancelled = false;                 // a newer generation interrupted it
};

// An answer, or the failure's message (an engine error, a reply that does
// not decode, no reply at all).
using SearchOutcome = std::expected<SearchAnswer, std::string>;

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
