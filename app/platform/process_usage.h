// What this process costs: CPU time, a monotonic uptime to divide it by, and
// memory. Each read is a system call or two (no thread, no state), cheap
// enough for the main thread; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace ferrow::app {

class ProcessUsage {
 public:
  virtual ~ProcessUsage() = default;
  // User plus system CPU time of the whole process, in seconds.
  virtual double cpuSeconds() const = 0;
  // Seconds on a monotonic clock that stops while the computer sleeps.
  virtual double uptimeSeconds() const = 0;
  // The process's anonymous memory, resident or swapped out, in bytes: the
  // memory that is the process's own (file-backed pages can be dropped and
  // read again). 0 when it cannot be read.
  virtual uint64_t memoryBytes() const = 0;
};

// getrusage(RUSAGE_SELF), CLOCK_MONOTONIC and /proc/self/status.
class LinuxProcessUsage final : public ProcessUsage {
 public:
  double cpuSeconds() const override;
  double uptimeSeconds() const override;
  uint64_t memoryBytes() const override;
};

// The memory figure from the text of /proc/<pid>/status: (RssAnon, or VmRSS
// on kernels without it, + VmSwap) kB × 1024. A missing VmSwap counts 0; no
// resident figure, or a field that does not read as "<digits> kB", gives 0.
uint64_t memoryFromProcStatus(std::string_view status);

}  // namespace ferrow::app
