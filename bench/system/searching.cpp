/*
 * Times searches that run undisturbed and searches overtaken by a newer generation. Both functions
 * begin a fresh generation before each search and stop at the first reply whose status is not
 * "ok".
 */
#include "searching.h"

#include <chrono>
#include <thread>

namespace ferrow::bench {

SearchRuns time_searches(Engine& engine, const SearchFn& search, int runs) {
  SearchRuns out;
  // Runs one pass more than asked: runs = 3 makes four searches and three timings. The warm-up at
  // i = 0 is not recorded, but its failure still ends the series.
  for (int i = 0; i <= runs; ++i) {
    const uint64_t g = next_generation();
    engine.begin_query(g);
    const double start = now_ms();
    Json reply = search(g);
    const double ms = now_ms() - start;
    if (out.status = reply_status(reply); out.status != "ok") return out;
    if (i > 0) out.latencies.ms.push_back(ms);
    out.last = std::move(reply);
  }
  return out;
}

Measure cancellation(std::string name, Engine& engine, const SearchFn& search, double delay_ms, int runs) {
  Measure m;
  m.name = std::move(name);
  int cancelled = 0;
  for (int i = 0; i < runs; ++i) {
    const uint64_t g = next_generation();
    engine.begin_query(g);
    Json reply;
    double answered = 0;
    std::thread searcher([&] {
      reply = search(g);
      answered = now_ms();
    });
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms));
    const double overtaken = now_ms();
    engine.begin_query(next_generation());
    // The join must precede any read of reply and answered, which the searcher thread writes
    // without a lock.
    searcher.join();
    if (m.status = reply_status(reply); m.status != "ok") return m;
    // A search that answered before it was overtaken has nothing to cancel.
    if (answered <= overtaken) continue;
    // Overtaken at 25.0 and answered at 26.5 records 1.5 ms, even if the search finished normally;
    // cancelled counts separately.
    m.latencies.ms.push_back(answered - overtaken);
    cancelled += reply.value("cancelled", false) ? 1 : 0;
  }
  m.extra = {{"overtaken_after_ms", delay_ms},
             {"overtaken_while_running", m.latencies.ms.size()},
             {"answered_cancelled", cancelled},
             {"attempts", runs}};
  return m;
}

}  // namespace ferrow::bench
