/*
 * Measures the name index through one NamesPhase, whose steps run in a fixed order on shared
 * state. Sampling the tree comes first, then the peers' baseline, the first scan, the unchanged
 * rescan, the change batches and the searches. The first scan leaves behind the open engine and
 * index that the later steps reuse, and fresh_updatedb leaves the plocate database likewise. A
 * failed scan is carried in scan_status_, so later measures are still reported, with that status
 * in place of timings.
 */
#include "names.h"

#include <malloc.h>

#include <filesystem>
#include <random>

#include "ours.h"
#include "peers.h"
#include "searching.h"

namespace ferrow::bench {
namespace {

namespace fs = std::filesystem;

// The plocate label in search_one spells out the same 200 as text, so the two must change
// together.
constexpr uint32_t kNameLimit = 200;
// What the change batches add to the tree; a run removes what an interrupted
// one left.
constexpr std::string_view kCreatedPrefix = "bench change ";
// undo_leftovers cuts off exactly this many characters to recover the old name, and sample_tree
// recognises renamed files by it.
constexpr std::string_view kRenamedSuffix = " (renamed)";

// Label and text both go into the measure's name; shared decides whether plocate is timed on the
// text too.
struct NameQuery {
  std::string label;
  std::string text;
  bool shared;  // plocate can answer the same question
};

// Words of the name tree's vocabulary, in every form the launcher meets.
const std::vector<NameQuery> kNameQueries = {
    {"1 char", "r", true},          {"2 chars", "re", true},
    {"3 chars", "rep", true},       {"8 chars", "proposal", true},
    {"exact", "README.md", true},   {"prefix", "invoi", true},
    {"substring", "voice", true},   {"two words", "budget 2021", false},
    {"fuzzy", "reciept", false},    {"filter only", "ext:pdf", false},
    {"relative folder", "in:Documents report", false},
};

// Entries on disk, and a fixed sample of files and folders for the change
// batches (the same tree gives the same sample).
struct TreeSample {
  // Counts symlinks and leftovers as well, so it can exceed what the two sample lists are drawn
  // from.
  size_t entries = 0;
  std::vector<std::string> files;
  std::vector<std::string> dirs;
};

// Undoes what an interrupted run's change batches left in the tree.
void undo_leftovers(const std::vector<fs::path>& leftovers) {
  std::error_code ec;
  for (const auto& p : leftovers) {
    const std::string name = p.filename().string();
    if (name.starts_with(kCreatedPrefix)) {
      fs::remove(p, ec);
    } else {
      // "a.txt (renamed)" goes back to "a.txt".
      std::string s = p.string();
      fs::rename(p, s.substr(0, s.size() - kRenamedSuffix.size()), ec);
    }
  }
}

// Walks the tree once, counting entries and drawing up to 1,200 files and 300 folders by reservoir
// sampling. The fixed seed makes the sample depend just on the walk order. Files left by earlier
// change batches are kept out of the sample and collected.
TreeSample sample_tree(const std::string& root) {
  constexpr size_t kFiles = 1'200, kDirs = 300;
  TreeSample s;
  std::vector<fs::path> leftovers;
  std::mt19937_64 gen(7);
  size_t files_seen = 0, dirs_seen = 0;
  auto keep = [&](std::vector<std::string>& into, size_t cap, size_t& seen, const fs::path& p) {
    if (into.size() < cap) {
      into.push_back(p.string());
    } else if (size_t k = gen() % (seen + 1); k < cap) {
      // The entry after the first seen ones gets a slot drawn from 0 to seen. With the cap at 300
      // and 300 folders seen, the next folder is kept with a chance of 300 in 301, which leaves
      // each folder equally likely to end up in the sample.
      into[k] = p.string();
    }
    ++seen;
  };
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    ++s.entries;
    // Tested before is_directory and is_regular_file, which follow links and would otherwise take
    // a link for its target.
    if (it->is_symlink(ec)) continue;
    if (it->is_directory(ec)) {
      keep(s.dirs, kDirs, dirs_seen, it->path());
    } else if (it->is_regular_file(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with(kCreatedPrefix) || name.ends_with(kRenamedSuffix)) {
        leftovers.push_back(it->path());
      } else {
        keep(s.files, kFiles, files_seen, it->path());
      }
    }
  }
  // Undone after the walk, so the tree does not change under the iterator. The sample is then
  // drawn anew, because restored files were missing from the first draw and removed ones were
  // counted in entries.
  if (!leftovers.empty()) {
    undo_leftovers(leftovers);
    return sample_tree(root);
  }
  return s;
}

struct ScanRun {
  Json reply;
  double ms = 0;
  int64_t peak_rss_bytes = 0;
  int64_t wal_peak_bytes = 0;
};

// Runs work with a memory window and a poller on the write-ahead log open around it. The clock
// starts after both are set up and is read before the poller is joined, so neither counts towards
// the time; parsing the JSON reply does, since the Engine methods do that themselves.
ScanRun timed(const std::string& db, const std::function<Json()>& work) {
  RssWindow rss;
  FilePeak wal(db + "-wal");
  const double start = now_ms();
  ScanRun r;
  r.reply = work();
  r.ms = now_ms() - start;
  r.wal_peak_bytes = wal.stop();
  r.peak_rss_bytes = rss.peak_bytes();
  return r;
}

// A count missing from the reply is taken as 0.
double entries_of(const Json& counts) { return counts.value("files", 0.0) + counts.value("dirs", 0.0); }

// Times accumulate and the peaks keep their maximum over the runs, while items is simply that of
// the latest run.
void add_run(Measure& m, const ScanRun& r, double items) {
  m.latencies.ms.push_back(r.ms);
  m.items = items;
  m.peak_rss_bytes = std::max(m.peak_rss_bytes, r.peak_rss_bytes);
  m.wal_peak_bytes = std::max(m.wal_peak_bytes, r.wal_peak_bytes);
}

// One change batch and the batch that undoes it, as file-system events would
// report them: new files in sampled folders, sampled files renamed.
struct ChangeBatch {
  std::vector<std::string> creates;
  std::vector<std::pair<std::string, std::string>> renames;  // from, to
};


class NamesPhase {
 public:
  NamesPhase(const BenchOptions& o, Report& report)
      : o_(o), report_(report), db_(o.work + "/names.sqlite"), plocate_db_(o.work + "/plocate.db") {}
  void run();

 private:
  Result<PeerResult> fresh_updatedb();
  void first_scan(const PeerResult* find, const PeerResult* updatedb);
  void rescan();
  void change_batches();
  Json apply_batch(const ChangeBatch& batch, bool undo);
  void searches();
  void search_one(const NameQuery& q);
  // A failed peer is logged and left out of the table without touching our own measure's status.
  // The pointer looks into r, so r must outlive it.
  template <class T>
  const T* ok(const Result<T>& r, const std::string& what) {
    if (r) return &*r;
    std::fprintf(stderr, "%s: %s\n", what.c_str(), r.error().c_str());
    return nullptr;
  }

  const BenchOptions& o_;
  Report& report_;
  std::string db_, plocate_db_;
  TreeSample sample_;
  std::unique_ptr<Engine> engine_;
  // Set by first_scan, and by searches when the index cannot be reopened. The later measures start
  // from it, and their loops do not run unless it is "ok".
  std::string scan_status_ = "ok";
  std::string search_status_ = "ok";  // the last failed search's, when one failed
  double entries_ = 0;
  // Highest median among the successful searches; searches uses this query for the overtaken
  // search.
  double slowest_query_ms_ = 0;
  std::string slowest_query_;
};

// One failing run discards the whole peer. The database of the last run stays on disk, where
// rescan, change_batches and the plocate searches pick it up.
Result<PeerResult> NamesPhase::fresh_updatedb() {
  PeerResult p;
  p.name = "updatedb (new database)";
  for (int i = 0; i < o_.runs; ++i) {
    std::error_code ec;
    // Without this, runs after the first would find an existing database, which is the case rescan
    // measures.
    fs::remove(plocate_db_, ec);
    auto r = run_process(updatedb_command(o_.tree, plocate_db_), {.stderr_path = o_.work + "/updatedb.log"});
    if (!r) return fail(r.error());
    if (r->exit_code != 0) return fail("updatedb exited with " + std::to_string(r->exit_code));
    p.latencies.ms.push_back(r->ms);
    p.peak_rss_bytes = std::max(p.peak_rss_bytes, r->max_rss_bytes);
  }
  p.index_bytes = file_bytes(plocate_db_);
  return p;
}

// Each run starts from a deleted index, and that setup is outside the timing. The engine of the
// last run stays open for the steps that follow.
void NamesPhase::first_scan(const PeerResult* find, const PeerResult* updatedb) {
  Measure m{.name = "first full scan", .unit = "entries"};
  for (int i = 0; i < o_.runs && m.status == "ok"; ++i) {
    if (m.status = fresh_engine(engine_, db_, o_.tree); m.status != "ok") break;
    ScanRun r = timed(db_, [&] { return engine_->scan_roots(); });
    if (m.status = reply_status(r.reply); m.status != "ok") break;
    add_run(m, r, entries_of(r.reply));
    // The log is added because pages may still sit there and not yet in the main file.
    m.db_bytes = file_bytes(db_) + file_bytes(db_ + "-wal");
  }
  if (m.status == "ok") {
    entries_ = m.items;
    // An index of 50,000,000 bytes over 200,000 entries gives 250 bytes per entry.
    m.db_bytes_per_entry = static_cast<double>(m.db_bytes) / entries_;
    m.extra["entries_on_disk"] = sample_.entries;
  }
  for (const PeerResult* p : {find, updatedb}) {
    if (p != nullptr) m.peers.push_back(*p);
  }
  scan_status_ = m.status;
  report_.add(std::move(m));
}

// Scans again on the index first_scan left, without resetting it, so the work is finding that
// nothing changed. The peer likewise updates its existing database.
void NamesPhase::rescan() {
  Measure m{.name = "unchanged rescan", .status = scan_status_, .unit = "entries"};
  for (int i = 0; i < o_.runs && m.status == "ok"; ++i) {
    ScanRun r = timed(db_, [&] { return engine_->scan_roots(); });
    if (m.status = reply_status(r.reply); m.status == "ok") add_run(m, r, entries_of(r.reply));
  }
  if (m.status == "ok") m.db_bytes = file_bytes(db_) + file_bytes(db_ + "-wal");
  if (o_.peers) {
    auto p = time_peer("updatedb (unchanged)", updatedb_command(o_.tree, plocate_db_), o_.runs,
                       {.stderr_path = o_.work + "/updatedb.log"});
    if (ok(p, "updatedb")) m.peers.push_back(*p);
  }
  report_.add(std::move(m));
}

// Changes the disk and returns the events for it; the caller times just the engine's handling of
// them. Undoing gives the same list as doing, since an event names a path and not what happened
// there.
Json NamesPhase::apply_batch(const ChangeBatch& batch, bool undo) {
  Json events = Json::array();
  std::error_code ec;
  for (const auto& path : batch.creates) {
    if (undo) {
      fs::remove(path, ec);
    } else {
      std::FILE* f = std::fopen(path.c_str(), "w");
      if (f != nullptr) std::fclose(f);
    }
    events.push_back({{"path", path}, {"recursive", false}});
  }
  for (const auto& [from, to] : batch.renames) {
    fs::rename(undo ? to : from, undo ? from : to, ec);
    // A rename is reported at both ends, so the engine learns of the path that vanished and the
    // one that appeared. 100 creates and 100 renames thus make 300 events.
    events.push_back({{"path", from}, {"recursive", false}});
    events.push_back({{"path", to}, {"recursive", false}});
  }
  return events;
}

void NamesPhase::change_batches() {
  Measure m{.name = "change batch", .status = scan_status_, .unit = "events"};
  PeerResult peer{.name = "updatedb (after the same changes)"};
  constexpr size_t kCreates = 100, kRenames = 100;
  for (int b = 0; b < o_.change_batches && m.status == "ok"; ++b) {
    ChangeBatch batch;
    // Batches 0 and 1 share round 0, batches 2 and 3 round 1, so an odd batch rebuilds exactly the
    // names its predecessor used.
    const size_t round = static_cast<size_t>(b / 2);
    for (size_t k = 0; k < kCreates && !sample_.dirs.empty(); ++k) {
      // Rounds move through the sample: with 300 folders, round 0 takes 0 to 99, round 2 takes 200
      // to 299, and round 3 starts again at 0.
      const auto& dir = sample_.dirs[(round * kCreates + k) % sample_.dirs.size()];
      batch.creates.push_back(dir + "/" + std::string(kCreatedPrefix) + std::to_string(round) + "-" +
                              std::to_string(k) + ".txt");
    }
    for (size_t k = 0; k < kRenames && !sample_.files.empty(); ++k) {
      const auto& file = sample_.files[(round * kRenames + k) % sample_.files.size()];
      batch.renames.push_back({file, file + std::string(kRenamedSuffix)});
    }
    // Odd batches undo the batch before, so the tree ends as it began.
    const Json events = apply_batch(batch, b % 2 == 1);
    ScanRun r = timed(db_, [&] { return engine_->apply_events(events); });
    if (m.status = reply_status(r.reply); m.status == "ok") add_run(m, r, static_cast<double>(events.size()));
    if (o_.peers) {
      // Run after each batch, undoing ones included, so the peer's database keeps up with the same
      // disk state.
      auto p = run_process(updatedb_command(o_.tree, plocate_db_), {.stderr_path = o_.work + "/updatedb.log"});
      if (p && p->exit_code == 0) peer.latencies.ms.push_back(p->ms);
    }
  }
  if (o_.change_batches % 2 == 1) {
    std::fprintf(stderr, "an odd number of change batches leaves the tree changed; give an even number\n");
  }
  if (!peer.latencies.ms.empty()) m.peers.push_back(peer);
  report_.add(std::move(m));
}

// Times one query on our engine and, where shared, on plocate. The peer is timed even when our
// search failed, and a failure is remembered in search_status_ for the summary measures.
void NamesPhase::search_one(const NameQuery& q) {
  Measure m{.name = "name search: " + q.label + " (" + q.text + ")", .status = scan_status_, .unit = "queries"};
  SearchRuns runs;
  if (m.status == "ok") {
    runs = time_searches(
        *engine_, [&](uint64_t g) { return engine_->search_names(q.text, kNameLimit, g); }, o_.query_runs);
    m.status = runs.status;
  }
  if (m.status != "ok") search_status_ = m.status;
  if (m.status == "ok") {
    m.latencies = runs.latencies;
    m.items = 1;
    m.extra["total"] = runs.last.value("total", 0);
    m.extra["more"] = runs.last.value("more", false);
    const Json& results = runs.last.value("results", Json::array());
    if (!results.empty()) m.extra["first_kind"] = results[0].value("kind", "");
    m.extra["engine_ms_last"] = runs.last.value("ms", 0.0);
    if (m.latencies.median() > slowest_query_ms_) slowest_query_ms_ = m.latencies.median(), slowest_query_ = q.text;
  }
  if (o_.peers && q.shared) {
    auto p = time_peer("plocate -l 200", plocate_command(plocate_db_, q.text), o_.peer_query_runs);
    if (ok(p, "plocate")) m.peers.push_back(*p);
  }
  report_.add(std::move(m));
}

// Reopens the index, runs the whole query list inside one memory window, then repeats the slowest
// query for the cancellation measure. If no query gave a time, both closing measures are reported
// with the last failure.
void NamesPhase::searches() {
  if (scan_status_ == "ok") {
    // A fresh engine on the scanned index, as after a restart: what the scans
    // left on the heap does not count towards searching.
    engine_.reset();
    // Hands freed heap pages back to the system; otherwise they would stay in the resident size
    // that the window below starts from.
    malloc_trim(0);
    engine_ = Engine::open(db_);
    if (!engine_) scan_status_ = "error: the index cannot be opened";
  }
  RssWindow rss;
  const int64_t rss_before = RssWindow::current_bytes();
  for (const auto& q : kNameQueries) search_one(q);
  const bool searched = !slowest_query_.empty();
  Measure mem{.name = "memory while searching names", .status = searched ? "ok" : search_status_};
  if (searched) {
    mem.peak_rss_bytes = rss.peak_bytes();
    mem.extra = {{"rss_at_start_bytes", rss_before}, {"entries", entries_}};
  }
  report_.add(std::move(mem));
  if (!searched) {
    report_.add(Measure{.name = "overtaken name search", .status = search_status_});
    return;
  }
  const std::string q = slowest_query_;
  // A third of the slowest median is passed on: 10 ms for a query that took 30 ms.
  report_.add(cancellation(
      "overtaken name search (" + q + ")", *engine_,
      [&](uint64_t g) { return engine_->search_names(q, kNameLimit, g); }, slowest_query_ms_ / 3, o_.query_runs));
}

void NamesPhase::run() {
  sample_ = sample_tree(o_.tree);  // also warms the page cache for every side
  std::optional<PeerResult> find, updatedb;
  if (o_.peers) {
    // One run more than asked for, because the first is dropped below.
    auto f = time_peer("find -printf", find_floor_command(o_.tree), o_.runs + 1);
    if (ok(f, "find")) {
      f->latencies.ms.erase(f->latencies.ms.begin());  // the warm-up
      find = *f;
    }
    auto u = fresh_updatedb();
    if (ok(u, "updatedb")) updatedb = *u;
  }
  first_scan(find ? &*find : nullptr, updatedb ? &*updatedb : nullptr);
  rescan();
  change_batches();
  searches();
  engine_.reset();
}

}  // namespace

void run_names(const BenchOptions& options, Report& report) { NamesPhase(options, report).run(); }

}  // namespace ferrow::bench
