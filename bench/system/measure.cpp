/*
 * Turns raw timings and memory or file sizes into the figures of one JSON object per measure.
 * Callers fill a Measure and its PeerResults, and to_json derives medians, ratios and throughput
 * from them, leaving out sizes still at -1. RssWindow and FilePeak gather peaks while work runs:
 * one through the kernel's per-process counters, the other by polling on its own thread.
 */
#include "measure.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace ferrow::bench {

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Takes its own copy, so sorting leaves the caller's run order alone. Ten samples at q 0.5 give
// rank 5, the lower of the middle two; below 100 samples, q 0.99 gives the largest.
double nearest_rank(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// Rounds to three decimals, 1.23456 to 1.235; NaN or infinity becomes null.
nlohmann::json number_or_null(double v) { return std::isfinite(v) ? nlohmann::json(std::round(v * 1000) / 1000) : nullptr; }

// Returns bytes despite the name, as the kernel reports kB; -1 when the key is missing.
int64_t status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) return std::stoll(line.substr(std::string_view(key).size())) * 1024;
  }
  return -1;
}

}  // namespace

double Latencies::median() const { return nearest_rank(ms, 0.5); }
double Latencies::p99() const { return nearest_rank(ms, 0.99); }

// 500 items at a median of 250 ms give 2000 per second.
double Measure::throughput_per_s() const {
  const double m = latencies.median();
  return items > 0 && m > 0 ? items / (m / 1000.0) : NAN;
}

std::optional<double> Measure::ratio(const PeerResult& peer) const {
  if (status != "ok" || peer.latencies.ms.empty() || latencies.ms.empty()) return std::nullopt;
  const double ours = latencies.median(), theirs = peer.latencies.median();
  // Written as a negated comparison so that NaN is turned away along with zero.
  if (!(ours > 0) || !(theirs > 0)) return std::nullopt;
  return ours / theirs;
}

nlohmann::json Measure::to_json() const {
  nlohmann::json j = {{"measure", name}, {"status", status}};
  if (status == "ok") {
    j["runs"] = latencies.ms.size();
    j["median_ms"] = number_or_null(latencies.median());
    j["p99_ms"] = number_or_null(latencies.p99());
    if (items > 0) {
      j["items"] = items;
      j["unit"] = unit;
      j["throughput_per_s"] = number_or_null(throughput_per_s());
    }
    if (peak_rss_bytes >= 0) j["peak_rss_bytes"] = peak_rss_bytes;
    if (db_bytes >= 0) j["db_bytes"] = db_bytes;
    if (db_bytes_per_entry >= 0) j["db_bytes_per_entry"] = number_or_null(db_bytes_per_entry);
    if (wal_peak_bytes >= 0) j["wal_peak_bytes"] = wal_peak_bytes;
  }
  for (const auto& peer : peers) {
    nlohmann::json p = {{"name", peer.name},
                        {"runs", peer.latencies.ms.size()},
                        {"median_ms", number_or_null(peer.latencies.median())},
                        {"p99_ms", number_or_null(peer.latencies.p99())}};
    if (peer.peak_rss_bytes >= 0) p["peak_rss_bytes"] = peer.peak_rss_bytes;
    if (peer.index_bytes >= 0) p["index_bytes"] = peer.index_bytes;
    if (auto r = ratio(peer)) p["ratio"] = number_or_null(*r);
    j["peers"].push_back(p);
  }
  // Comes last, so an extra key replaces a standard one of the same name.
  for (const auto& [k, v] : extra.items()) j[k] = v;
  return j;
}

// Writing 5 resets the whole process's high-water mark, so a new window also restarts any older
// one.
RssWindow::RssWindow() { std::ofstream("/proc/self/clear_refs") << "5"; }
int64_t RssWindow::peak_bytes() const { return status_kib("VmHWM:"); }
int64_t RssWindow::current_bytes() { return status_kib("VmRSS:"); }

int64_t file_bytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t tree_bytes(const std::string& path) {
  int64_t total = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != decltype(it){}; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += static_cast<int64_t>(it->file_size(ec));
  }
  return total;
}

FilePeak::FilePeak(std::string path) : path_(std::move(path)) {
  thread_ = std::thread([this] {
    while (!done_) {
      peak_ = std::max(peak_.load(), file_bytes(path_));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A last sample after done_ catches growth since the previous poll.
    peak_ = std::max(peak_.load(), file_bytes(path_));
  });
}

FilePeak::~FilePeak() { stop(); }

int64_t FilePeak::stop() {
  // A second call, as from the destructor, skips the join and returns the same peak.
  if (thread_.joinable()) {
    done_ = true;
    thread_.join();
  }
  return peak_;
}

}  // namespace ferrow::bench
