// Name and content searches with query generations: a search whose
// generation a newer query has passed is interrupted inside SQLite and
// answers as cancelled.
#include <algorithm>

#include "db/search_content.h"
#include "db/search_names.h"
#include "engine/engine.h"
#include "query.h"

namespace ferrow::engine {

namespace {

Reply name_hit_reply(const db::NameHit& hit) {
  return Reply{{"is_dir", hit.is_dir}, {"kind", rank::kind_name(hit.kind)}, {"mtime", hit.mtime},
               {"name", hit.name},     {"path", hit.path},                   {"size", hit.size}};
}

Reply content_hit_reply(const db::ContentHit& hit) {
  return Reply{{"excerpt", hit.excerpt}, {"mtime", hit.mtime},  {"name", hit.name},
               {"path", hit.path},       {"score", hit.score}, {"size", hit.size}};
}

// A one-word query that found nothing may offer a word from the vocabulary.
bool wants_suggestion(const query::Query& q) {
  return q.terms.size() == 1 && q.phrases.empty() && !q.filters.names_only;
}

}  // namespace

void Engine::begin_query(uint64_t generation) {
  uint64_t current = generation_.load();
  // Raise only: a failed exchange reloads current, and the loop ends once it
  // is at least the argument.
  while (current < generation && !generation_.compare_exchange_weak(current, generation)) {
  }
}

template <class Work>
Reply Engine::run_search(std::string_view text, uint64_t generation, Work&& work) {
  // A damaged index may still answer some searches, with rows it could not
  // bring up to date: none of them is shown.
  if (auto damaged = damaged_reply()) return *damaged;
  const auto start = clock_->now();
  const query::Query query = query::parse(text);
  std::vector<std::string> offline;
  {
    std::shared_lock lock(volumes_mu_);
    offline = offline_volumes_;
  }
  auto found = with_reader(generation, [&](db::Connection& conn) { return work(conn, query, offline); });
  if (!found) {
    // Only a failed search can be cancelled; a finished one is answered even
    // when stale, and the caller tells by its generation.
    if (generation_.load() > generation || found.error().find("interrupt") != std::string::npos) {
      return Reply{{"cancelled", true}, {"generation", generation}};
    }
    return error_reply(std::move(found.error()));
  }
  Reply answer = std::move(*found);
  answer["generation"] = generation;
  answer["query"] = text;
  answer["ms"] = rounded_ms(clock_->now() - start);
  return answer;
}

Reply Engine::search_names(std::string_view text, uint32_t limit, uint64_t generation) {
  return run_search(text, generation,
                    [&](db::Connection& conn, const query::Query& query,
                        const std::vector<std::string>& offline) -> Result<Reply> {
                      auto found = db::search_names(conn, query, std::max(limit, 1u), offline);
                      if (!found) return fail(std::move(found.error()));
                      Reply results = Reply::array();
                      for (const db::NameHit& hit : found->hits) results.push_back(name_hit_reply(hit));
                      return Reply{{"more", found->more}, {"results", std::move(results)}, {"total", found->total}};
                    });
}

Reply Engine::search_content(std::string_view text, uint32_t limit, uint64_t generation) {
  return run_search(text, generation,
                    [&](db::Connection& conn, const query::Query& query,
                        const std::vector<std::string>& offline) -> Result<Reply> {
                      // Excerpts are made outside SQLite, where its interrupt cannot
                      // reach: stop them once a query newer than both this search
                      // and the newest at its start has begun, and only then.
                      const uint64_t newest = std::max(generation, generation_.load());
                      auto overtaken = [&] { return generation_.load() > newest; };
                      auto found = db::search_content(conn, query, std::max(limit, 1u), offline, overtaken);
                      if (!found) return fail(std::move(found.error()));
                      Reply suggestion = nullptr;
                      // On the same connection, still interruptible; its failure only means no word.
                      if (found->hits.empty() && wants_suggestion(query)) {
                        if (auto word = db::suggest(conn, query.terms.front()); word && *word) suggestion = **word;
                      }
                      Reply results = Reply::array();
                      for (const db::ContentHit& hit : found->hits) results.push_back(content_hit_reply(hit));
                      return Reply{{"results", std::move(results)},
                                   {"suggestion", std::move(suggestion)},
                                   {"total", found->total}};
                    });
}

}  // namespace ferrow::engine
