#include "engine/engine.h"

namespace ferrow::engine {

namespace {

// Counts one scan or batch in progress for as long as it lives.
class ScanMark {
 public:
  explicit ScanMark(std::atomic<uint32_t>& count) : count_(count) { count_.fetch_add(1); }
  ScanMark(const ScanMark&) = delete;
  ScanMark& operator=(const ScanMark&) = delete;
  ~ScanMark() { count_.fetch_sub(1); }

 private:
  std::atomic<uint32_t>& count_;
};

}  // namespace

// Read anew for every scan and batch: SQLite may delete and create the
// companions while the index is open.
std::vector<exclude::Rules::Inode> Engine::index_inodes() const {
  std::vector<exclude::Rules::Inode> inodes;
  for (const auto& file : index_files_) {
    if (auto st = platform::real_fs().stat(file)) inodes.push_back({st->dev, st->ino});
  }
  return inodes;
}

template <class Walk>
Reply Engine::run_scan(Walk&& walk) {
  // Before paused is read, see set_paused. A cancel asked for before this
  // call is forgotten: the flag starts clear.
  const CancelFlags::Scope cancel = cancels_.enter();
  if (paused_.load()) return Reply{{"paused", true}};
  if (auto damaged = damaged_reply()) return *damaged;
  Result<db::ScanReport> report;
  uint64_t epoch = 0;
  {
    ScanMark mark(scans_in_progress_);  // also while waiting for the writer
    exclude::Rules rules;
    {
      std::shared_lock lock(rules_mu_);
      rules = rules_;
    }
    rules.index_inodes = index_inodes();
    uint32_t cpu_target_percent;
    {
      std::shared_lock lock(config_mu_);
      cpu_target_percent = config_.cpu_target_percent;
    }
    std::vector<std::string> offline;
    {
      std::shared_lock lock(volumes_mu_);
      offline = offline_volumes_;
    }
    std::lock_guard lock(writer_mu_);
    epoch = epoch_.load();
    report = walk(writer_, rules, cancel.flag(), cpu_target_percent, offline);
  }
  if (!report) return indexing_failed(report.error(), epoch);
  indexing_succeeded();
  note_errors(std::move(report->messages));
  return Reply(report->counts);
}

Reply Engine::scan_roots() {
  return run_scan([&](db::Connection& writer, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                      uint32_t cpu_target_percent, const std::vector<std::string>& offline) {
    return db::scan_roots(writer, rules, cancel, cpu_target_percent, db::Io{}, offline);
  });
}

Reply Engine::apply_events(const std::vector<db::Event>& events) {
  return run_scan([&](db::Connection& writer, const exclude::Rules& rules, const std::atomic<bool>& cancel,
                      uint32_t cpu_target_percent, const std::vector<std::string>& offline) {
    return db::apply_events(writer, rules, cancel, cpu_target_percent, events, db::Io{}, offline);
  });
}

}  // namespace ferrow::engine
