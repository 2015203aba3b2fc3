// Walker throughput: a first scan into an empty index and an unchanged
// rescan at a 100 percent CPU target, against `find -printf` over the same
// tree (the floor: a listing and a status per entry, nothing stored), with
// the index's bytes per stored entry and the peak size of the write-ahead log.
//
//   bench_walker [--entries N] [--big] [--seed S] [--dir DIR] [--tree DIR] [--runs R]
//                [--fts automerge=A,crisismerge=C,pgsz=P] [--whole] [--only first|rescan]
// --big is 1,000,000 entries. --dir keeps the tree (and reuses it when its
// stamp matches); --tree scans a tree written elsewhere (read only) and keeps
// the index in --dir. --whole scans as bench_system does: hidden entries
// included, no default exclusions. --only times one pass and skips find, for
// profiling: first scans into a new index; rescan scans the index the last
// run left in --dir (making one first when there is none).
// Figures are for a warm page cache.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"
#include "db/scan.h"
#include "db/schema.h"
#include "exclude.h"

namespace {

using Clock = std::chrono::steady_clock;
using ferrow::Status;
namespace fsys = std::filesystem;

struct Options {
  ferrow::bench::CorpusOptions corpus;
  std::string dir;
  std::string tree;
  std::string fts;
  std::string only;
  bool whole = false;
  int runs = 3;
};

int64_t file_bytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Samples the size of a file every millisecond while alive; keeps the largest.
class PeakSampler {
 public:
  explicit PeakSampler(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~PeakSampler() { stop(); }
  int64_t stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
    return peak_;
  }

 private:
  void run() {
    while (!done_) {
      peak_ = std::max(peak_, file_bytes(path_));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peak_ = std::max(peak_, file_bytes(path_));
  }
  std::string path_;
  std::atomic<bool> done_{false};
  int64_t peak_ = 0;
  std::thread thread_;
};

Status prepare_tree(const Options& o, const std::string& tree) {
  std::string stamp = std::to_string(o.corpus.seed) + " " + std::to_string(o.corpus.entries);
  std::string stamp_path = tree + ".stamp";
  std::ifstream in(stamp_path);
  std::string have;
  if (in && std::getline(in, have) && have == stamp && fsys::exists(tree)) return {};
  fsys::remove_all(tree);
  fsys::create_directories(tree);
  auto t0 = Clock::now();
  auto entries = ferrow::bench::generate_corpus(o.corpus);
  if (auto s = ferrow::bench::write_corpus(entries, tree); !s) return s;
  std::ofstream(stamp_path) << stamp << "\n";
  std::printf("wrote %zu entries in %.1f s\n", entries.size(),
              std::chrono::duration<double>(Clock::now() - t0).count());
  return {};
}

// Seconds for `find tree -printf ...` with its output discarded.
double time_find(const std::string& tree) {
  std::fflush(stdout);  // the child must not write our buffered output again
  auto t0 = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execlp("find", "find", tree.c_str(), "-printf", "%p\t%s\t%T@\t%i\t%D\t%y\n", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

Status tune_fts(ferrow::db::Connection& conn, const std::string& settings) {
  size_t pos = 0;
  while (pos < settings.size()) {
    size_t comma = settings.find(',', pos);
    std::string item = settings.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? settings.size() : comma + 1;
    size_t eq = item.find('=');
    if (eq == std::string::npos) return ferrow::fail("bad --fts item " + item);
    auto stmt = conn.prepare("INSERT INTO names(names, rank) VALUES (?1, ?2)");
    if (!stmt) return ferrow::fail(stmt.error());
    if (auto b = stmt->bind_text(1, item.substr(0, eq)); !b) return b;
    if (auto b = stmt->bind_int64(2, std::stoll(item.substr(eq + 1))); !b) return b;
    if (auto r = stmt->run(); !r) return ferrow::fail(r.error());
  }
  return {};
}

struct Pass {
  double secs = 0;
  uint64_t entries = 0;
  int64_t peak_wal_bytes = 0;
};

ferrow::Result<Pass> run_scan(ferrow::db::Connection& conn, const ferrow::exclude::Rules& rules,
                              const std::string& db_path) {
  std::atomic<bool> cancel{false};
  PeakSampler wal(db_path + "-wal");
  auto t0 = Clock::now();
  auto report = ferrow::db::scan_roots(conn, rules, cancel, 100);
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  int64_t peak = wal.stop();
  if (!report) return ferrow::fail(report.error());
  return Pass{secs, report->counts.files + report->counts.dirs, peak};
}

int64_t count_entries(ferrow::db::Connection& conn) {
  auto s = conn.prepare("SELECT count(*) FROM files");
  return s && s->step().value_or(false) ? s->column_int64(0) : -1;
}

// Entries below root and root itself, as find counts them.
size_t count_tree(const std::string& root) {
  size_t n = 1;
  std::error_code ec;
  for (auto it = fsys::recursive_directory_iterator(root, ec); !ec && it != fsys::recursive_directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

ferrow::exclude::Rules scan_rules(const Options& o, const std::string& tree) {
  ferrow::exclude::Config config;
  config.roots = {tree};
  if (o.whole) {
    config.include_hidden = true;
    config.use_default_exclusions = false;
  }
  return ferrow::exclude::Rules(config);
}

// One timed pass for a profiler: a first scan into a new index, or a rescan
// of the index left in base.
int run_only(const Options& o, const std::string& base, const ferrow::exclude::Rules& rules) {
  std::string db_path = base + "/index.sqlite";
  const bool first = o.only == "first";
  if (first || !fsys::exists(db_path)) {
    for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(db_path + suffix);
  }
  auto conn = ferrow::db::open(db_path);
  if (!conn || !ferrow::db::migrate(*conn)) return std::fprintf(stderr, "cannot open the index\n"), 1;
  if (!o.fts.empty()) {
    if (auto s = tune_fts(*conn, o.fts); !s) return std::fprintf(stderr, "%s\n", s.error().c_str()), 1;
  }
  if (!first && count_entries(*conn) <= 0) {
    if (auto p = run_scan(*conn, rules, db_path); !p) return std::fprintf(stderr, "%s\n", p.error().c_str()), 1;
  }
  auto p = run_scan(*conn, rules, db_path);
  if (!p) return std::fprintf(stderr, "%s\n", p.error().c_str()), 1;
  std::printf("%s: %.3f s, %llu entries\n", o.only.c_str(), p->secs, static_cast<unsigned long long>(p->entries));
  return 0;
}

int run(const Options& o) {
  std::string base = o.dir.empty() ? (fsys::temp_directory_path() / "ferrow-bench-walker").string() : o.dir;
  std::string tree = o.tree.empty() ? base + "/tree" : o.tree;
  fsys::create_directories(base);
  if (o.tree.empty()) {
    if (auto s = prepare_tree(o, tree); !s) {
      std::fprintf(stderr, "%s\n", s.error().c_str());
      return 1;
    }
  }
  ferrow::exclude::Rules rules = scan_rules(o, tree);
  if (!o.only.empty()) return run_only(o, base, rules);

  time_find(tree);  // warm the page cache
  double find_secs = 1e9;
  for (int i = 0; i < o.runs; ++i) find_secs = std::min(find_secs, time_find(tree));
  const double on_disk = static_cast<double>(o.tree.empty() ? o.corpus.entries + 1 : count_tree(tree));

  Pass first{1e9}, again{1e9};
  int64_t db_bytes = 0, rows = 0, peak_wal = 0;
  for (int i = 0; i < o.runs; ++i) {
    std::string db_path = base + "/index.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(db_path + suffix);
    auto conn = ferrow::db::open(db_path);
    if (!conn || !ferrow::db::migrate(*conn)) return std::fprintf(stderr, "cannot open the index\n"), 1;
    if (!o.fts.empty()) {
      if (auto s = tune_fts(*conn, o.fts); !s) return std::fprintf(stderr, "%s\n", s.error().c_str()), 1;
    }
    auto p1 = run_scan(*conn, rules, db_path);
    auto p2 = run_scan(*conn, rules, db_path);
    if (!p1 || !p2) return std::fprintf(stderr, "%s\n", (p1 ? p2.error() : p1.error()).c_str()), 1;
    if (p1->secs < first.secs) first = *p1;
    if (p2->secs < again.secs) again = *p2;
    peak_wal = std::max<int64_t>({peak_wal, p1->peak_wal_bytes, p2->peak_wal_bytes});
    (void)conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db_bytes = file_bytes(db_path);
    rows = count_entries(*conn);
  }

  std::printf("tree: %.0f entries on disk, %llu stored after exclusions (seed %llu)\n", on_disk - 1,
              static_cast<unsigned long long>(first.entries), static_cast<unsigned long long>(o.corpus.seed));
  std::printf("%-28s %10s %16s\n", "pass (best of runs)", "seconds", "entries/s");
  std::printf("%-28s %10.3f %16.0f  (entries on disk)\n", "find -printf", find_secs, on_disk / find_secs);
  std::printf("%-28s %10.3f %16.0f  (entries stored)\n", "first scan", first.secs, first.entries / first.secs);
  std::printf("%-28s %10.3f %16.0f  (entries stored)\n", "unchanged rescan", again.secs, again.entries / again.secs);
  std::printf("first scan / find: %.1fx   rescan / find: %.1fx (per entry)\n",
              (first.secs / first.entries) / (find_secs / on_disk), (again.secs / again.entries) / (find_secs / on_disk));
  std::printf("index: %lld bytes, %lld rows, %.1f bytes per row\n", static_cast<long long>(db_bytes),
              static_cast<long long>(rows), rows > 0 ? static_cast<double>(db_bytes) / rows : 0.0);
  std::printf("peak write-ahead log: %.1f MiB\n", peak_wal / 1048576.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool v = i + 1 < argc;
    if (a == "--entries" && v) {
      o.corpus.entries = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--big") {
      o.corpus.entries = 1'000'000;
    } else if (a == "--seed" && v) {
      o.corpus.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--dir" && v) {
      o.dir = argv[++i];
    } else if (a == "--tree" && v) {
      o.tree = argv[++i];
    } else if (a == "--whole") {
      o.whole = true;
    } else if (a == "--only" && v && (std::string(argv[i + 1]) == "first" || std::string(argv[i + 1]) == "rescan")) {
      o.only = argv[++i];
    } else if (a == "--runs" && v) {
      o.runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--fts" && v) {
      o.fts = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--entries N | --big] [--seed S] [--dir DIR] [--tree DIR] [--runs R] [--fts k=v,...] "
                   "[--whole] [--only first|rescan]\n",
                   argv[0]);
      return 2;
    }
  }
  return run(o);
}
