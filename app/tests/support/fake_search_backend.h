// A search backend that answers from scripts and records every call. Each
// script gets the text and generation; an unset script answers with no
// results. Used on one thread (manual executors).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/launcher/search_backend.h"

namespace ferrow::app::testing {

class FakeSearchBackend final : public SearchBackend {
 public:
  enum class Search { kApps, kNames, kContent };
  struct Call {
    Search search;
    std::string text;
    uint32_t limit;
    uint64_t generation;  // 0 for applications, which carry none
    bool operator==(const Call&) const = default;
  };
  using Script = std::function<SearchOutcome(const std::string& text, uint64_t generation)>;

  void beginQuery(uint64_t generation) override { begun.push_back(generation); }
  SearchOutcome searchApps(const std::string& text, uint32_t limit) override {
    return answer(Search::kApps, apps, text, limit, 0);
  }
  SearchOutcome searchNames(const std::string& text, uint32_t limit, uint64_t generation) override {
    return answer(Search::kNames, names, text, limit, generation);
  }
  SearchOutcome searchContent(const std::string& text, uint32_t limit, uint64_t generation) override {
    return answer(Search::kContent, contents, text, limit, generation);
  }

  std::vector<Call> callsOf(Search search) const {
    std::vector<Call> out;
    for (const auto& c : calls) {
      if (c.search == search) out.push_back(c);
    }
    return out;
  }

  Script apps, names, contents;
  std::vector<uint64_t> begun;
  std::vector<Call> calls;

 private:
  SearchOutcome answer(Search search, const Script& script, const std::string& text, uint32_t limit,
                       uint64_t generation) {
    calls.push_back({search, text, limit, generation});
    return script ? script(text, generation) : SearchOutcome(SearchAnswer{});
  }
};

}  // namespace ferrow::app::testing
