// The application catalogue: rebuilt from the application folders on request
// and searched from memory on every keystroke.
#include <algorithm>

#include "apps/catalog.h"
#include "engine/engine.h"

namespace ferrow::engine {

namespace {

Reply hit_reply(const apps::AppHit& hit) {
  const apps::App& app = *hit.app;
  return Reply{{"bundle_id", app.bundle_id ? Reply(*app.bundle_id) : Reply(nullptr)},
               {"kind", rank::kind_name(hit.kind)},
               {"name", app.name},
               {"path", app.path}};
}

}  // namespace

Reply Engine::search_apps(std::string_view query, uint32_t limit) {
  const auto start = clock_->now();
  // Held until the answer is built: the hits point into the catalogue.
  std::shared_lock lock(catalog_mu_);
  const std::vector<apps::AppHit> hits = catalog_.search(query, std::max(limit, 1u));
  Reply answer{{"query", query}, {"ms", rounded_ms(clock_->now() - start)}, {"total", hits.size()}};
  Reply& results = answer["results"] = Reply::array();
  for (const apps::AppHit& hit : hits) results.push_back(hit_reply(hit));
  return answer;
}

Reply Engine::apps_refresh(const std::vector<std::string>& folders) {
  // Discovery reads the disk and may take long; searches go on meanwhile.
  apps::Discovery found = apps::Catalog::discover(folders);
  const uint64_t count = found.catalog.apps.size();
  {
    std::unique_lock lock(catalog_mu_);
    std::swap(catalog_, found.catalog);
  }
  // The old catalogue is freed here, outside the lock.
  return Reply{{"count", count}, {"ms", found.ms}};
}

}  // namespace ferrow::engine
