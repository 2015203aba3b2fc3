// The tools a user would otherwise pick, run as child processes on the same
// corpus in the same invocation: find (the walk floor), plocate's updatedb and
// plocate (names), recollindex and recollq (contents), ripgrep (contents
// without an index).
#pragma once

#include <sched.h>

#include <cstdint>
#include <string>
#include <vector>

#include "measure.h"
#include "util/result.h"

namespace ferrow::bench {

struct RunOptions {
  std::string stdout_path = "/dev/null";
  std::string stderr_path = "/dev/null";
  bool system_path = false;  // PATH=/usr/bin:/bin, so helper scripts find the system's Python
};

struct RunResult {
  double ms = 0;
  int64_t max_rss_bytes = 0;
  int exit_code = 0;  // the exit status, or 128 + the signal
};

// Runs a command to its end, without a shell, and times it.
Result<RunResult> run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

// Pins the calling thread (and every process it starts) to one CPU while it
// lives; a negative CPU pins nothing.
class CpuPin {
 public:
  explicit CpuPin(int cpu);
  ~CpuPin();
  CpuPin(const CpuPin&) = delete;
  CpuPin& operator=(const CpuPin&) = delete;

 private:
  bool pinned_ = false;
  cpu_set_t saved_;
};

// Times a command `runs` times; the first error (a failed start or a non-zero
// exit) ends it.
Result<PeerResult> time_peer(const std::string& name, const std::vector<std::string>& argv, int runs,
                             const RunOptions& options = {});

std::vector<std::string> find_floor_command(const std::string& tree);
std::vector<std::string> updatedb_command(const std::string& tree, const std::string& db);
std::vector<std::string> plocate_command(const std::string& db, const std::string& query);
std::vector<std::string> recollindex_command(const std::string& config_dir);
std::vector<std::string> recollq_command(const std::string& config_dir, const std::string& query);
std::vector<std::string> rg_command(const std::string& docs, const std::string& text);

// A private recoll configuration that indexes the documents folder only.
Status write_recoll_config(const std::string& config_dir, const std::string& docs);

}  // namespace ferrow::bench
