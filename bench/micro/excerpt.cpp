// Stored text and excerpts at the size cap: what one content hit costs.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "excerpt.h"

namespace {

// About 1 MiB of words from a small vocabulary, like extracted prose.
std::string prose() {
  const char* vocabulary[] = {"the",    "quarterly", "report", "budget", "of",     "and",
                              "Straße", "café",      "2024",   "notes",  "résumé", "draft"};
  std::mt19937 gen(7);
  std::string s;
  // The size is checked before each append, so the text passes 1 MiB by at most 10 bytes: the
  // longest piece is "quarterly" with ", ", 11 bytes.
  while (s.size() < (1u << 20)) {
    s += vocabulary[gen() % std::size(vocabulary)];
    s += (gen() % 9 == 0) ? ", " : " ";
  }
  return s;
}

void BM_Compress(benchmark::State& state) {
  std::string text = prose();
  for (auto _ : state) benchmark::DoNotOptimize(ferrow::excerpt::compress(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Compress);

void BM_Decompress(benchmark::State& state) {
  std::string text = prose();
  std::string z = ferrow::excerpt::compress(text);
  for (auto _ : state) benchmark::DoNotOptimize(ferrow::excerpt::decompress(z));
  // Counts the bytes of the restored text, not of z, so the rate compares directly with
  // BM_Compress.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Decompress);

void BM_Excerpt(benchmark::State& state) {
  // Neither search word occurs in the vocabulary, so the only matches lie after the whole 1 MiB;
  // "hay" matches just the start of "haystack".
  std::string text = prose() + " needle haystack";
  for (auto _ : state) benchmark::DoNotOptimize(ferrow::excerpt::excerpt(text, {"needle", "hay"}, true, 24));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Excerpt);

}  // namespace
