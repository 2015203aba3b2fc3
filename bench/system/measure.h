// What every measure of the whole-system bench records, and how it is
// written: one JSON object per measure, read and never asserted.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace ferrow::bench {

// Milliseconds on the monotonic clock since an arbitrary start.
double now_ms();

struct Latencies {
  std::vector<double> ms{};
  double median() const;
  double p99() const;  // nearest rank
};

// The same work done by the tool a user would otherwise pick.
struct PeerResult {
  std::string name{};
  Latencies latencies{};
  int64_t peak_rss_bytes = -1;
  int64_t index_bytes = -1;  // for indexing peers: the index left on disk
};

struct Measure {
  std::string name{};
  std::string status = "ok";  // "ok", "not available" or "error: ..."
  Latencies latencies{};
  double items = 0;           // per run: entries, documents, events or hits
  std::string unit{};         // what items counts
  int64_t peak_rss_bytes = -1;
  double db_bytes_per_entry = -1;
  int64_t db_bytes = -1;
  int64_t wal_peak_bytes = -1;
  std::vector<PeerResult> peers{};
  nlohmann::json extra = nlohmann::json::object();  // what only this measure knows

  double throughput_per_s() const;
  // Ours over a peer's median time: below 1 means faster than that peer.
  std::optional<double> ratio(const PeerResult& peer) const;
  nlohmann::json to_json() const;
};

// The peak resident memory of this process over a stretch of work: the
// high-water mark is reset to the current size at the start.
class RssWindow {
 public:
  RssWindow();
  int64_t peak_bytes() const;
  static int64_t current_bytes();
};

// Samples the size of a file every millisecond on its own thread; keeps the
// largest seen.
class FilePeak {
 public:
  explicit FilePeak(std::string path);
  ~FilePeak();
  int64_t stop();

 private:
  std::string path_;
  std::atomic<bool> done_{false};
  std::atomic<int64_t> peak_{0};
  std::thread thread_;
};

int64_t file_bytes(const std::string& path);
// Bytes of every regular file below a folder.
int64_t tree_bytes(const std::string& path);

}  // namespace ferrow::bench
