// The measures of the indexing benchmark. Each prints one JSON object
// (report(), harness.h); figures are read against the targets, never
// asserted.
#pragma once

#include <cstddef>
#include <string>

namespace ferrow::bench {

struct BenchOptions {
  std::string work;                 // a scratch folder of the benchmark's own
  size_t entries = 100'000;         // the name tree of the latency measures
  size_t probes = 50;               // files timed per latency measure
  size_t burst = 10'000;            // changes in the burst
  size_t folders = 70'000;          // folders of the watch measures
  size_t watchLimit = 50'000;       // max_inotify_watches in the namespace
  size_t documents = 300;           // documents of the content measure
  int quietSeconds = 60;            // the idle measure's quiet period
};

// Write → found by name with an idle index, and during a burst of changes
// at CPU targets 100 and 10; then the idle CPU of the settled index.
void measure_latency_and_idle(const BenchOptions& options);
// Watches for a tree of folders: time, kernel watch count, memory.
void measure_watches(const BenchOptions& options);
// The same past the kernel's limit, in a user namespace of its own (run by
// re-executing the benchmark under unshare).
void measure_watch_limit(const BenchOptions& options, bool in_namespace);
// What the engine reads again after a full scan, on the first start and
// after a rules change (reread.cpp).
void measure_reread_after_scan(const BenchOptions& options);
// CPU of the content loop against the CPU target, while documents drain.
void measure_content_cpu(const BenchOptions& options);

}  // namespace ferrow::bench
