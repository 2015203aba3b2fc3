// IndexMaintenance that keeps each completion for the test to call.
#pragma once

#include <vector>

#include "app/settings/index_maintenance.h"

namespace ferrow::app::testing {

class FakeIndexMaintenance final : public IndexMaintenance {
 public:
  void wipe(Completion completion) override { wipes.push_back(std::move(completion)); }
  void rebuild(Completion completion) override { rebuilds.push_back(std::move(completion)); }

  std::vector<Completion> wipes;
  std::vector<Completion> rebuilds;
};

}  // namespace ferrow::app::testing
