/*
 * Publishes each measure as a JSON line the moment it is added and keeps it for the closing
 * Markdown table. The small formatters turn figures into cells and write "-" for a value that is
 * missing or not finite.
 */
#include "report.h"

#include <cmath>

namespace ferrow::bench {
namespace {

std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Precision shrinks as values grow: 9.876 gives "9.88", 12.34 gives "12.3" and 1234.6 gives
// "1235".
std::string ms_text(double ms) { return fixed(ms, ms < 10 ? 2 : ms < 1000 ? 1 : 0); }

std::string mib(int64_t bytes) { return bytes < 0 ? "-" : fixed(static_cast<double>(bytes) / 1048576.0, 1); }

std::string rate(const Measure& m) {
  const double r = m.throughput_per_s();
  if (!std::isfinite(r)) return "-";
  return fixed(r, r < 100 ? 1 : 0) + " " + m.unit + "/s";
}

}  // namespace

void Report::add(Measure m) {
  // Serialized before the move below empties m.
  const std::string line = m.to_json().dump();
  std::printf("%s\n", line.c_str());
  // Flushed per line, so finished measures survive if a later one crashes the process.
  std::fflush(stdout);
  if (jsonl_ != nullptr) {
    std::fprintf(jsonl_, "%s\n", line.c_str());
    std::fflush(jsonl_);
  }
  measures_.push_back(std::move(m));
}

void Report::print_table(std::FILE* out) const {
  std::fprintf(out, "| measure | median ms | p99 ms | throughput | peak RSS MiB | peer | peer median ms | ratio |\n");
  std::fprintf(out, "|---|---:|---:|---:|---:|---|---:|---:|\n");
  for (const auto& m : measures_) {
    const bool ok = m.status == "ok";
    const std::string head = "| " + m.name + " | " + (ok ? ms_text(m.latencies.median()) : m.status) + " | " +
                             (ok ? ms_text(m.latencies.p99()) : "") + " | " + (ok ? rate(m) : "") + " | " +
                             (ok ? mib(m.peak_rss_bytes) : "") + " | ";
    // head fills five of the eight columns; the peer part fills the other three, blank here.
    if (m.peers.empty()) std::fprintf(out, "%s | | |\n", head.c_str());
    for (size_t i = 0; i < m.peers.size(); ++i) {
      const auto& p = m.peers[i];
      const auto r = m.ratio(p);
      // Further peers get rows with five empty leading cells. A ratio of 0.0456 prints as
      // "0.046×", one of 1.5 as "1.50×".
      std::fprintf(out, "%s%s | %s | %s |\n", i == 0 ? head.c_str() : "| | | | | | ", p.name.c_str(),
                   ms_text(p.latencies.median()).c_str(), r ? (fixed(*r, *r < 0.1 ? 3 : 2) + "×").c_str() : "-");
    }
  }
}

}  // namespace ferrow::bench
