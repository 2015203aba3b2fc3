// Timing of searches through the engine, shared by the name and the content
// side: repeated queries, and queries overtaken by a newer one.
#pragma once

#include <functional>
#include <string>

#include "measure.h"
#include "ours.h"

namespace ferrow::bench {

// One search with the given generation; answers the reply.
using SearchFn = std::function<Json(uint64_t generation)>;

struct SearchRuns {
  std::string status = "ok";
  Latencies latencies{};  // wall time of each call, in this process
  Json last{};            // the last reply
};

// One untimed warm-up, then `runs` timed searches, each under a new
// generation begun just before it, as the launcher does per keystroke.
SearchRuns time_searches(Engine& engine, const SearchFn& search, int runs);

// Starts the search on a thread, begins a newer generation after delay_ms and
// times how long the overtaken search takes to answer from then on.
Measure cancellation(std::string name, Engine& engine, const SearchFn& search, double delay_ms, int runs);

}  // namespace ferrow::bench
