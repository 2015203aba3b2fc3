// bench_indexing: the Indexer, its event streams and the engine on generated
// trees, measured; one JSON object per measure on standard output.
//   bench_indexing [--work DIR] [--measure all|latency|watches|watch-limit|content|reread]
//                  [--entries N] [--probes N] [--burst N] [--folders N]
//                  [--watch-limit N] [--documents N] [--quiet S] [--json FILE]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "harness.h"
#include "measures.h"

// Options are read left to right, then the chosen measures run one after another. Returns 2 for an
// argument it cannot use, 1 when a measure throws, which also skips those after it, and 0
// otherwise.
int main(int argc, char** argv) {
  using namespace ferrow::bench;
  BenchOptions o;
  o.work = "/var/tmp/ferrow-bench/indexing";
  std::string measure = "all";
  bool in_namespace = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // False for the last argument, so an option lacking its value matches no branch and ends in
    // the usage message.
    const bool value = i + 1 < argc;
    // Moves i onto the value, and the loop's own ++i then steps past it: with --probes at index 3,
    // number() reads index 4 and the loop goes on at 5. Text that is no number gives 0.
    auto number = [&] { return std::strtoull(argv[++i], nullptr, 10); };
    if (a == "--work" && value) {
      o.work = argv[++i];
    } else if (a == "--measure" && value) {
      measure = argv[++i];
    } else if (a == "--entries" && value) {
      o.entries = number();
    } else if (a == "--probes" && value) {
      o.probes = number();
    } else if (a == "--burst" && value) {
      o.burst = number();
    } else if (a == "--folders" && value) {
      o.folders = number();
    } else if (a == "--watch-limit" && value) {
      o.watchLimit = number();
    } else if (a == "--documents" && value) {
      o.documents = number();
    } else if (a == "--quiet" && value) {
      o.quietSeconds = static_cast<int>(number());
    } else if (a == "--json" && value) {
      // Takes effect here, before any measure has reported.
      report_to(argv[++i]);
    } else if (a == "--in-namespace") {
      // Takes no value and is absent from the usage text; it is only passed on to
      // measure_watch_limit.
      in_namespace = true;
    } else {
      std::fprintf(stderr, "usage: %s [--work DIR] [--measure all|latency|watches|watch-limit|content|reread] "
                   "[--entries N] [--probes N] [--burst N] [--folders N] [--watch-limit N] [--documents N] "
                   "[--quiet S] [--json FILE]\n", argv[0]);
      return 2;
    }
  }
  try {
    const bool all = measure == "all";
    if (all || measure == "latency") measure_latency_and_idle(o);
    if (all || measure == "watches") measure_watches(o);
    if (all || measure == "watch-limit") measure_watch_limit(o, in_namespace);
    if (all || measure == "content") measure_content_cpu(o);
    if (all || measure == "reread") measure_reread_after_scan(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_indexing: %s\n", e.what());
    return 1;
  }
  return 0;
}
