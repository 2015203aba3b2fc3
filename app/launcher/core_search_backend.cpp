/*
 * Runs the launcher's searches on the shared Core and brings its three row types into one answer
 * form. Each search hands Core's result to outcome_of, which yields a SearchFailure or converts
 * the rows through the hit_of overload for their type. beginQuery passes its generation straight
 * to the engine, and the name and content searches carry one too.
 */
#include "app/launcher/core_search_backend.h"

namespace ferrow::app {
namespace {

SearchHit hit_of(const AppResult& r) {
  SearchHit h;
  h.name = r.name;
  h.path = r.path;
  h.kind = r.kind;
  h.bundleID = r.bundleId;
  return h;
}

SearchHit hit_of(const NameResult& r) {
  SearchHit h;
  h.name = r.name;
  h.path = r.path;
  // An entry without the flag is treated as a file.
  h.isDir = r.isDir.value_or(false);
  h.kind = r.kind;
  h.size = r.size;
  h.mtime = r.mtime;
  return h;
}

SearchHit hit_of(const ContentResult& r) {
  SearchHit h;
  h.name = r.name;
  h.path = r.path;
  h.size = r.size;
  h.mtime = r.mtime;
  h.excerpt = r.excerpt;
  return h;
}

template <class Row>
SearchOutcome outcome_of(const CoreResult<SearchResponse<Row>>& result) {
  // Only a failed call can carry an index fault; an error inside a reply has just its text.
  if (!result) return std::unexpected(SearchFailure{description(result.error()), indexFault(result.error())});
  const SearchResponse<Row>& response = *result;
  // An error reply too long for Core's probe still is an error.
  if (response.error) return std::unexpected(SearchFailure{*response.error, std::nullopt});
  SearchAnswer answer;
  // A reply without a result list is an empty answer, not a failure.
  if (response.results) {
    answer.results.reserve(response.results->size());
    for (const Row& row : *response.results) answer.results.push_back(hit_of(row));
  }
  answer.total = response.total;
  answer.ms = response.ms;
  answer.suggestion = response.suggestion;
  answer.cancelled = response.cancelled.value_or(false);
  return answer;
}

}  // namespace

CoreSearchBackend::CoreSearchBackend(std::shared_ptr<Core> core) : core_(std::move(core)) {}

void CoreSearchBackend::beginQuery(uint64_t generation) { core_->api().fw_begin_query(core_->engine(), generation); }

SearchOutcome CoreSearchBackend::searchApps(const std::string& text, uint32_t limit) {
  return outcome_of(core_->searchApps(text, limit));
}

SearchOutcome CoreSearchBackend::searchNames(const std::string& text, uint32_t limit, uint64_t generation) {
  return outcome_of(core_->searchNames(text, limit, generation));
}

SearchOutcome CoreSearchBackend::searchContent(const std::string& text, uint32_t limit, uint64_t generation) {
  return outcome_of(core_->searchContent(text, limit, generation));
}

}  // namespace ferrow::app
