// Process figures a test sets by hand: CPU seconds and uptime move only when
// the test moves them. Main thread only.
#pragma once

#include "app/platform/process_usage.h"

namespace ferrow::app::testing {

class FakeProcessUsage final : public ProcessUsage {
 public:
  double cpuSeconds() const override { return cpu_seconds; }
  double uptimeSeconds() const override { return uptime_seconds; }
  uint64_t memoryBytes() const override { return memory_bytes; }

  double cpu_seconds = 0;
  double uptime_seconds = 1000;
  uint64_t memory_bytes = 0;
};

}  // namespace ferrow::app::testing
