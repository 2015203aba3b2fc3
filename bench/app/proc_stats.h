// What /proc says of a running process: CPU time, memory, context switches.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ferrow::bench {

// CPU time of a process so far, in clock ticks (utime + stime).
uint64_t cpuTicks(pid_t pid);
// A field of /proc/<pid>/status in kB ("VmRSS", "RssAnon").
std::optional<uint64_t> statusKb(pid_t pid, const std::string& field);

struct Switches {
  uint64_t voluntary = 0;
  uint64_t involuntary = 0;
};
// Context switches of each thread so far, by "name/tid".
std::map<std::string, Switches> threadSwitches(pid_t pid);

}  // namespace ferrow::bench
