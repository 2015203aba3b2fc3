// One keystroke's application search over a catalogue of a well-stocked
// machine: every name and alternative name through the name matcher.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "apps/catalog.h"

namespace {

ferrow::apps::Catalog catalog(size_t count) {
  const char* words[] = {"Visual", "Studio", "Code", "Google", "Drive", "Photo", "Editor", "Terminal",
                         "Music",  "Player", "Notes", "Mail",   "Café",  "Atlas", "Map",    "Viewer"};
  // The fixed seed gives each run of a build the same catalogue, so timings stay comparable.
  std::mt19937 gen(3);
  ferrow::apps::Catalog c;
  for (size_t i = 0; i < count; ++i) {
    // At most 16 * 16 * 7 = 1792 different names, so a catalogue of 2000 must repeat some; paths
    // and ids stay unique through i.
    std::string name = std::string(words[gen() % 16]) + " " + words[gen() % 16] + std::to_string(i % 7);
    c.apps.push_back({name, "/usr/share/applications/app" + std::to_string(i) + ".desktop",
                      {std::string(words[gen() % 16]) + " Tool", "prog" + std::to_string(i)},
                      "app" + std::to_string(i) + ".desktop"});
  }
  return c;
}

void BM_AppSearch(benchmark::State& state, const char* query) {
  // Built before the loop, so only the search is timed.
  auto c = catalog(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(c.search(query, 50));
}
BENCHMARK_CAPTURE(BM_AppSearch, prefix, "vis")->Arg(300)->Arg(2000);
BENCHMARK_CAPTURE(BM_AppSearch, words, "google drive")->Arg(300)->Arg(2000);
// "termnal" lacks the i of "Terminal", so it is not a prefix of any name here.
BENCHMARK_CAPTURE(BM_AppSearch, fuzzy, "termnal")->Arg(300)->Arg(2000);

}  // namespace
