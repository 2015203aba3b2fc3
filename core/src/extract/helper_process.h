// Helper processes of our own that read one input and write one reply: the
// PDF text reader of extraction and the application's PDF page renderer. A
// library that crashes or runs away on a damaged document ends only its
// helper: each run is one process, started with a socket as its standard
// input and output, under limits of address space, CPU time and wall-clock
// time, and killed and reaped on every way out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::extract {

struct HelperLimits {
  uint64_t memory_limit_bytes = 1ull << 30;  // address space of the helper
  uint64_t cpu_limit_secs = 15;
  uint64_t timeout_ms = 30'000;  // wall clock, from start to exit
};

// Why a run gave no reply.
struct HelperFailure {
  enum class Kind {
    kFault,        // not started, crashed, wrote more than allowed, exited with another status
    kReadError,    // the input file could not be read; `read_error` says why
    kCpuLimit,     // used up its CPU time
    kTimeLimit,    // still running, or not yet exited, at the wall-clock deadline
    kMemoryLimit,  // ran out of its address space (and said so, see helper_stdio.h)
    kCancelled,    // the caller's cancel flag was raised
  };
  Kind kind = Kind::kFault;
  std::string read_error;  // kReadError: the input's "{} (os error {})" text

  bool helper_fault() const { return kind == Kind::kFault; }
  // A limit says nothing certain about the input: on a loaded machine the
  // same input may finish, and with more room it may too.
  bool hit_limit() const {
    return kind == Kind::kCpuLimit || kind == Kind::kTimeLimit || kind == Kind::kMemoryLimit;
  }
};

// Starts argv[0] with argv, writes at most `input_bytes` read from
// `input_fd` to its standard input and shuts it, and gathers what the helper
// writes until it closes its output; the reply counts only when the helper
// then exits with status 0 before the deadline. Standard error goes to
// /dev/null, no other descriptor is inherited, signals start at their
// defaults, and no core file is written. Blocks the calling thread; any thread.
// `cancel`, when given, may be raised from any thread: the helper is then
// killed within about 50 ms (it is also checked before the start).
std::expected<std::string, HelperFailure> run_helper(const std::vector<std::string>& argv,
                                                     const HelperLimits& limits, int input_fd,
                                                     uint64_t input_bytes, size_t max_reply_bytes,
                                                     const std::atomic<bool>* cancel = nullptr);

// `name` next to the running executable, or else `build_path` (where the
// build tree put it) when that is not empty and the first is not there.
std::string helper_beside_executable(std::string_view name, std::string_view build_path);

}  // namespace ferrow::extract
