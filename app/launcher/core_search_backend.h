// The search backend of the running application: the engine through Core.
// Thread-safe as Core is: each call runs on its caller's thread.
#pragma once

#include <memory>

#include "app/launcher/search_backend.h"
#include "app/shell/core.h"

namespace ferrow::app {

class CoreSearchBackend final : public SearchBackend {
 public:
  explicit CoreSearchBackend(std::shared_ptr<Core> core);

  void beginQuery(uint64_t generation) override;
  SearchOutcome searchApps(const std::string& text, uint32_t limit) override;
  SearchOutcome searchNames(const std::string& text, uint32_t limit, uint64_t generation) override;
  SearchOutcome searchContent(const std::string& text, uint32_t limit, uint64_t generation) override;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace ferrow::app
