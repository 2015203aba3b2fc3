// What the engine reads around a full scan: the scan itself, and what the
// Indexer has it read again once the scan is over (the event batches that
// follow while nothing on disk changes). Taken on the first start over the
// name tree and after a change of the rules (hidden entries included). The
// content loop is answered "nothing pending" without reaching the engine,
// so only walks are measured.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/tests/support/forwarding_engine_api.h"
#include "corpus.h"
#include "harness.h"
#include "measures.h"
#include "process_probe.h"

namespace ferrow::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Engine time and entries read (files + folders) of scans and batches.
struct Walks {
  int64_t calls = 0;
  double ms = 0;
  int64_t entries = 0;
};

class WalkRecorder final : public app::testing::ForwardingEngineApi {
 public:
  char* fw_scan_roots(FwEngine* e) override { return record(ForwardingEngineApi::fw_scan_roots(e), scans_); }
  char* fw_apply_events(FwEngine* e, const char* j) override {
    return record(ForwardingEngineApi::fw_apply_events(e, j), batches_);
  }
  char* fw_index_content(FwEngine*, uint32_t, uint32_t) override { return ::strdup(R"({"remaining":0})"); }

  Walks scans() const {
    std::lock_guard lock(mu_);
    return scans_;
  }
  Walks batches() const {
    std::lock_guard lock(mu_);
    return batches_;
  }
  Clock::time_point last() const {
    std::lock_guard lock(mu_);
    return last_;
  }

 private:
  char* record(char* reply, Walks& into) {
    const auto counts = nlohmann::json::parse(reply ? reply : "{}", nullptr, false);
    std::lock_guard lock(mu_);
    into.calls++;
    if (counts.is_object()) {
      into.ms += counts.value("ms", 0.0);
      into.entries += counts.value("files", int64_t{0}) + counts.value("dirs", int64_t{0});
    }
    last_ = Clock::now();
    return reply;
  }

  mutable std::mutex mu_;
  Walks scans_, batches_;
  Clock::time_point last_ = Clock::now();
};

Walks minus(const Walks& a, const Walks& b) { return {a.calls - b.calls, a.ms - b.ms, a.entries - b.entries}; }

// Waits for one more scan to have answered and then for five seconds
// without a scan or batch answering; the CPU time of the process meanwhile.
double settle_after_scan(WalkRecorder& api, int64_t scans_before) {
  const auto cpu0 = cpu_time();
  eventually([&] { return api.scans().calls > scans_before && Clock::now() - api.last() >= 5s; }, 3600s);
  return std::chrono::duration<double, std::milli>(cpu_time() - cpu0).count();
}

void report_phase(const std::string& phase, const Walks& scan, const Walks& after, double cpu_ms) {
  report(nlohmann::json{{"measure", "reread_after_scan"},
                        {"phase", phase},
                        {"scan_ms", scan.ms},
                        {"scan_entries", scan.entries},
                        {"batches_after", after.calls},
                        {"reread_ms", after.ms},
                        {"reread_entries", after.entries},
                        {"process_cpu_ms", cpu_ms},
                        {"target", "nothing read again: the scan has just read the tree"}}
             .dump());
}

}  // namespace

void measure_reread_after_scan(const BenchOptions& options) {
  const std::string work = options.work + "/reread";
  const std::string root = work + "/tree";
  fs::remove_all(work);
  fs::create_directories(root);
  const auto entries = generate_corpus({.seed = 1, .entries = options.entries});
  if (auto s = write_corpus(entries, root); !s) throw std::runtime_error(s.error());
  WalkRecorder api;
  BenchIndexer b(work, {.roots = {root}, .cpuTarget = 100, .includeHidden = false}, api);

  b.indexer().start();
  double cpu = settle_after_scan(api, 0);
  const Walks first_scan = api.scans(), first_after = api.batches();
  report_phase("first start", first_scan, first_after, cpu);

  b.setIncludeHidden(true);
  cpu = settle_after_scan(api, first_scan.calls);
  report_phase("rules change", minus(api.scans(), first_scan), minus(api.batches(), first_after), cpu);
}

}  // namespace ferrow::bench
