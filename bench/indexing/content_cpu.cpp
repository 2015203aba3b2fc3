// The content loop's CPU against its target: a fresh index per target over
// the benchmark documents; once the first scan is done, the CPU time of the
// process (and its children: extraction helpers) over the wall time until
// no document is pending.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "corpus.h"
#include "documents.h"
#include "harness.h"
#include "measures.h"
#include "process_probe.h"

namespace ferrow::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A word list of our own, so the documents need no dictionary package.
std::string write_words(const std::string& path) {
  Rng rng(7);
  std::ofstream out(path);
  for (int i = 0; i < 20000; ++i) {
    const size_t length = 3 + rng.below(9);
    std::string word;
    for (size_t k = 0; k < length; ++k) word += static_cast<char>('a' + rng.below(26));
    out << word << "\n";
  }
  return path;
}

}  // namespace

void measure_content_cpu(const BenchOptions& o) {
  const std::string docs = o.work + "/docs";
  fs::remove_all(docs);
  fs::create_directories(docs);
  DocumentOptions options;
  options.documents = o.documents;
  options.words_path = write_words(o.work + "/words.txt");
  auto summary = write_documents(options, docs);
  if (!summary) throw std::runtime_error(summary.error());
  for (int target : {10, 25, 50, 100}) {
    const std::string work = o.work + "/content-" + std::to_string(target);
    fs::remove_all(work);
    BenchIndexer b(work, {.roots = {docs}, .cpuTarget = target, .includeHidden = false});
    b.indexer().start();
    eventually([&] { return !b.stats().scanInProgress && b.stats().files > 0; }, 600s);
    const auto pending = b.stats().contentPending;
    const auto cpu0 = cpu_time();
    const auto t0 = Clock::now();
    const bool drained = eventually([&] { return b.stats().contentPending == 0; }, 3600s);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = std::chrono::duration<double>(cpu_time() - cpu0).count();
    const double share = wall > 0 ? cpu / wall * 100 : 0;
    report(nlohmann::json{{"measure", "content_cpu"},
                          {"cpu_target", target},
                          {"documents", summary->documents},
                          {"pending_at_start", pending},
                          {"drained", drained},
                          {"wall_s", wall},
                          {"cpu_s", cpu},
                          {"cpu_percent", share},
                          {"ratio_to_target", share / target},
                          {"target", "0.5x to 1.2x the target"}}
               .dump());
  }
}

}  // namespace ferrow::bench
