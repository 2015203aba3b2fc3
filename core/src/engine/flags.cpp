#include <algorithm>

#include "engine/engine.h"

namespace ferrow::engine {

void Engine::cancel_indexing() { cancels_.raise_all(); }

void Engine::set_paused(bool paused) {
  paused_.store(paused);
  // A running scan or batch stops at its next check. Raised after the
  // flag: an operation registers its cancel before it reads paused, so it
  // either sees the pause or is cancelled.
  if (paused) cancels_.raise_all();
}

void Engine::set_volume_online(std::string_view path, bool online) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  {
    std::unique_lock lock(volumes_mu_);
    std::erase(offline_volumes_, path);
    if (!online) offline_volumes_.emplace_back(path);
  }
  if (online) {
    // A drive that stopped answering may be back: its files are tried again.
    std::lock_guard lock(deferred_mu_);
    deferred_.clear();
  }
}

}  // namespace ferrow::engine
