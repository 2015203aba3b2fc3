// Write → found by name: a unique file every 200 ms in the name tree, each
// timed until a name search finds it; idle, then during a burst of changes
// at CPU targets 100 and 10. Then a quiet period on the settled index:
// CPU time and the context switches of the Indexer's threads.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "corpus.h"
#include "exclude.h"
#include "harness.h"
#include "measures.h"
#include "process_probe.h"

namespace ferrow::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Probe {
  std::string path;
  Clock::time_point written;
  std::optional<Clock::time_point> found;
};

// Folders of the tree the engine walks (not excluded, not inside a package
// or a cache-tagged folder): probes land only where they can be found.
std::vector<std::string> walkable_folders(const std::vector<CorpusEntry>& entries, const std::string& root) {
  exclude::Config config;
  config.roots = {root};
  const exclude::Rules rules(config);
  std::vector<std::string> out = {root};
  for (const auto& e : entries) {
    if (!e.is_dir) continue;
    bool ok = true;
    std::string at = root;
    for (const auto& part : fs::path(e.path)) {
      const std::string name = part.string();
      at += "/" + name;
      if (rules.name_excluded(name, true) || rules.is_package(name) || rules.path_excluded(at) ||
          rules.is_cache_dir(at)) {
        ok = false;
        break;
      }
    }
    if (ok) out.push_back(root + "/" + e.path);
  }
  return out;
}

// Writes `count` probes every `every`, and waits for each to be found (at
// most 30 s after the last write).
std::vector<Probe> run_probes(BenchIndexer& b, const std::vector<std::string>& folders, size_t count,
                              std::chrono::milliseconds every, uint64_t seed) {
  std::mutex mu;
  std::vector<Probe> probes;
  std::thread writer([&] {
    Rng rng(seed);
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      std::this_thread::sleep_until(start + every * i);
      const std::string path = folders[rng.below(folders.size())] + "/zqprobe" + std::to_string(seed) + "x" +
                               std::to_string(i) + ".txt";
      std::ofstream(path) << "probe\n";
      std::lock_guard lock(mu);
      probes.push_back({path, Clock::now(), std::nullopt});
    }
  });
  auto all_found = [&] {
    std::vector<size_t> open;
    {
      std::lock_guard lock(mu);
      for (size_t i = 0; i < probes.size(); ++i) {
        if (!probes[i].found) open.push_back(i);
      }
    }
    for (size_t i : open) {
      std::string path;
      {
        std::lock_guard lock(mu);
        path = probes[i].path;
      }
      if (b.named(path)) {
        std::lock_guard lock(mu);
        probes[i].found = Clock::now();
      }
    }
    std::lock_guard lock(mu);
    return probes.size() == count && std::ranges::all_of(probes, [](const Probe& p) { return p.found.has_value(); });
  };
  eventually(all_found, every * count + 30s);
  writer.join();
  return probes;
}

nlohmann::json latency_figures(const std::vector<Probe>& probes) {
  std::vector<double> seconds;
  size_t lost = 0;
  for (const auto& p : probes) {
    if (p.found) {
      seconds.push_back(std::chrono::duration<double>(*p.found - p.written).count());
    } else {
      ++lost;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  auto rank = [&](double q) {
    if (seconds.empty()) return 0.0;
    const size_t i = static_cast<size_t>(std::ceil(q * static_cast<double>(seconds.size()))) - 1;
    return seconds[std::min(i, seconds.size() - 1)];
  };
  return {{"probes", probes.size()},
          {"found", seconds.size()},
          {"lost", lost},
          {"median_s", rank(0.5)},
          {"p99_s", rank(0.99)},
          {"max_s", seconds.empty() ? 0.0 : seconds.back()}};
}

// A burst of `count` new files spread over the folders, as fast as they
// can be written.
std::chrono::duration<double> burst(const std::vector<std::string>& folders, size_t count, uint64_t seed) {
  Rng rng(seed);
  const auto start = Clock::now();
  for (size_t i = 0; i < count; ++i) {
    std::ofstream(folders[rng.below(folders.size())] + "/burst" + std::to_string(seed) + "_" + std::to_string(i) +
                  ".dat")
        << i;
  }
  return Clock::now() - start;
}

void measure_burst(const BenchOptions& o, const BenchSettings& settings, const std::vector<std::string>& folders,
                   int target) {
  BenchSettings s = settings;
  s.cpuTarget = target;
  BenchIndexer b(o.work, s);
  b.indexer().start();
  if (!b.settle(3600s)) report(nlohmann::json{{"measure", "write_found_burst"}, {"error", "did not settle"}}.dump());
  const auto before = b.counts().batches.load();
  std::chrono::duration<double> took{};
  std::thread writer([&] { took = burst(folders, o.burst, 1000 + static_cast<uint64_t>(target)); });
  auto probes = run_probes(b, folders, o.probes, 200ms, 2000 + static_cast<uint64_t>(target));
  writer.join();
  nlohmann::json j = {{"measure", "write_found_burst"},
                      {"cpu_target", target},
                      {"burst_changes", o.burst},
                      {"burst_s", took.count()},
                      {"batches", b.counts().batches.load() - before},
                      {"overflows", b.counts().overflows.load()},
                      {"collapsed", b.counts().collapsed.load()},
                      {"target", "at 100: all found, p99 <= 5 s, no overflow"}};
  j.update(latency_figures(probes));
  report(j.dump());
}

}  // namespace

void measure_latency_and_idle(const BenchOptions& options) {
  BenchOptions o = options;
  o.work = options.work + "/latency";
  const std::string root = o.work + "/tree";
  fs::remove_all(o.work);
  fs::create_directories(root);
  const auto entries = generate_corpus({.seed = 1, .entries = o.entries});
  if (auto s = write_corpus(entries, root); !s) throw std::runtime_error(s.error());
  const auto folders = walkable_folders(entries, root);
  // The first run at full speed, so that the measures start on a settled
  // index; then the default target.
  const BenchSettings settings{.roots = {root}, .cpuTarget = 100, .includeHidden = false};
  {
    BenchIndexer b(o.work, settings);
    const auto start = Clock::now();
    b.indexer().start();
    const bool settled = b.settle(3600s);
    const double settle_s = std::chrono::duration<double>(Clock::now() - start).count();
    b.setCpuTarget(10);
    auto probes = run_probes(b, folders, o.probes, 200ms, 1);
    nlohmann::json j = {{"measure", "write_found_idle"},
                        {"entries", o.entries},
                        {"first_run_s", settle_s},
                        {"settled", settled},
                        {"target", "median <= 1.2 s, p99 <= 1.5 s"}};
    j.update(latency_figures(probes));
    report(j.dump());
    b.settle(120s);
    const Quiet q = quiet_period(o.quietSeconds);
    report(nlohmann::json{{"measure", "idle_cpu"},
                          {"quiet_s", o.quietSeconds},
                          {"cpu_ms", q.cpuMs},
                          {"threads", q.threads},
                          {"threads_switching", q.switching},
                          {"target", "0 ms; no thread's context-switch count changes"}}
               .dump());
  }
  for (int target : {100, 10}) measure_burst(o, settings, folders, target);
}

}  // namespace ferrow::bench
