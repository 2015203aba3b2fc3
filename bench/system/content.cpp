/*
 * Measures content indexing and content search over a folder of documents, next to recoll and
 * ripgrep when peers are enabled. A JSON summary supplies the document count and the query words.
 * The recoll index is built first, then the engine indexes the folder in repeated fresh runs, and
 * the database of the last run is reopened for the searches. A status string carries the first
 * engine failure forward, so later measures are reported with that failure instead of being timed.
 * Peer failures leave only the peer's figures out.
 */
#include "content.h"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ours.h"
#include "peers.h"
#include "searching.h"

namespace ferrow::bench {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kContentLimit = 100;
// The app's content loop: 50 files and 200 milliseconds per call.
constexpr uint32_t kBatchFiles = 50, kBatchBudgetMs = 200;

struct ContentQuery {
  std::string label;
  std::string text;      // as typed into the launcher, and given to recollq
  std::string rg_text;   // the literal ripgrep looks for; empty when it cannot ask
};

// A key absent from the summary becomes an empty string. The common word must stay first, because
// the overtaken search takes its text from the front of the list.
std::vector<ContentQuery> queries_of(const Json& q) {
  const std::string common = q.value("common", ""), second = q.value("second", "");
  const std::string rare = q.value("rare", ""), phrase = q.value("phrase", ""), miss = q.value("miss", "");
  // The phrase is quoted for the launcher and recollq but bare for ripgrep, which would otherwise
  // look for the quotes too. Two separate words are not one literal, so that entry leaves the
  // ripgrep text empty and search_one skips the tool.
  return {{"common word", common, common},
          {"rare word", rare, rare},
          {"two words", common + " " + second, ""},
          {"phrase", "\"" + phrase + "\"", phrase},
          {"miss with a suggestion", miss, miss}};
}

// A configured CPU of 0 or more wins; otherwise the last online one is used, so 8 online CPUs give
// number 7. If the count cannot be read, it falls back to CPU 0.
int content_cpu(const BenchOptions& o) {
  if (o.content_cpu >= 0) return o.content_cpu;
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n - 1) : 0;
}

// Ours, one run: scan the documents folder, then content batches until none
// remains pending (or three in a row make no progress).
struct IndexRun {
  std::string status = "ok";
  double scan_ms = 0, total_ms = 0;
  Latencies batches;
  uint64_t indexed = 0, skipped = 0, remaining = 0;
  int64_t wal_peak_bytes = 0, peak_rss_bytes = 0;
};

// Both peak trackers start before the scan, so they cover the whole run. A failed reply returns at
// once with the total time and peaks still 0; callers must check the status before using the
// figures.
IndexRun index_once(Engine& engine, const std::string& db) {
  IndexRun r;
  RssWindow rss;
  FilePeak wal(db + "-wal");
  const double start = now_ms();
  Json scan = engine.scan_roots();
  r.scan_ms = now_ms() - start;
  if (r.status = reply_status(scan); r.status != "ok") return r;
  for (int idle = 0; idle < 3;) {
    const double t = now_ms();
    Json batch = engine.index_content(kBatchFiles, kBatchBudgetMs);
    r.batches.ms.push_back(now_ms() - t);
    if (r.status = reply_status(batch); r.status != "ok") return r;
    // Skipped files count as progress, since they too leave the pending set.
    const uint64_t done = batch.value("indexed", 0ull) + batch.value("skipped", 0ull);
    r.indexed += batch.value("indexed", 0ull);
    r.skipped += batch.value("skipped", 0ull);
    r.remaining = batch.value("remaining", 0ull);
    if (r.remaining == 0) break;
    // Only consecutive empty batches count. With files still pending, batches that handle 50, 0,
    // 0, 12, 0, 0 and 0 files stop after the seventh, because the 12 resets the counter.
    idle = done == 0 ? idle + 1 : 0;
  }
  r.total_ms = now_ms() - start;
  r.wal_peak_bytes = wal.stop();
  r.peak_rss_bytes = rss.peak_bytes();
  return r;
}

class ContentPhase {
 public:
  // The options and the report are held by reference and must outlive this object.
  ContentPhase(const BenchOptions& o, Report& report)
      : o_(o), report_(report), db_(o.work + "/content.sqlite"), recoll_dir_(o.work + "/recoll") {}
  void run();

 private:
  std::optional<PeerResult> recollindex();
  void index(std::optional<PeerResult> recoll);
  void search_one(const ContentQuery& q);
  void searches();

  const BenchOptions& o_;
  Report& report_;
  std::string db_, recoll_dir_;
  Json summary_;
  std::unique_ptr<Engine> engine_;
  std::string status_ = "ok";
  // Set only once recollindex has succeeded; without it recollq would have no index to query.
  bool recoll_ready_ = false;
};

std::optional<PeerResult> ContentPhase::recollindex() {
  if (auto s = write_recoll_config(recoll_dir_, o_.docs); !s) {
    std::fprintf(stderr, "recoll: %s\n", s.error().c_str());
    return std::nullopt;
  }
  // The same CPU as for the engine's own runs, so that the two indexing times can be compared.
  CpuPin pin(content_cpu(o_));
  // recoll's filters are Python scripts: they need the system's Python.
  auto p = time_peer("recollindex", recollindex_command(recoll_dir_), o_.index_runs,
                     {.stderr_path = o_.work + "/recollindex.log", .system_path = true});
  if (!p) {
    std::fprintf(stderr, "recollindex: %s\n", p.error().c_str());
    return std::nullopt;
  }
  p->index_bytes = tree_bytes(recoll_dir_ + "/xapiandb");
  recoll_ready_ = true;
  return *p;
}

// Latencies accumulate over all runs and the peaks keep their maximum, while the counts, scan time
// and database size describe the last run alone.
void ContentPhase::index(std::optional<PeerResult> recoll) {
  Measure m{.name = "content indexing, one CPU (scan + batches)", .unit = "documents"};
  Measure batches{.name = "content batch (50 files, 200 ms)", .unit = "files"};
  IndexRun last;
  for (int i = 0; i < o_.index_runs && m.status == "ok"; ++i) {
    // Every run needs a new, empty index, or later runs would find their documents already done.
    // The preparation stays outside the timed part.
    if (m.status = fresh_engine(engine_, db_, o_.docs); m.status != "ok") break;
    CpuPin pin(content_cpu(o_));
    last = index_once(*engine_, db_);
    if (m.status = last.status; m.status != "ok") break;
    m.latencies.ms.push_back(last.total_ms);
    m.peak_rss_bytes = std::max(m.peak_rss_bytes, last.peak_rss_bytes);
    m.wal_peak_bytes = std::max(m.wal_peak_bytes, last.wal_peak_bytes);
    batches.latencies.ms.insert(batches.latencies.ms.end(), last.batches.ms.begin(), last.batches.ms.end());
  }
  if (m.status == "ok") {
    // Closing checkpoints the write-ahead log into the database file.
    engine_.reset();
    m.db_bytes = file_bytes(db_);
    m.items = summary_.value("documents", 0.0);
    // -1 stands for no figure when the summary gives no document count, which also avoids dividing
    // by zero.
    m.db_bytes_per_entry = m.items > 0 ? static_cast<double>(m.db_bytes) / m.items : -1;
    m.extra = {{"scan_ms", last.scan_ms},          {"indexed", last.indexed},
               {"skipped", last.skipped},          {"remaining", last.remaining},
               {"batches", last.batches.ms.size()}, {"text_bytes", summary_.value("text_bytes", 0)}};
    if (recoll && recoll->index_bytes > 0) {
      m.extra["index_over_recoll_index"] = static_cast<double>(m.db_bytes) / static_cast<double>(recoll->index_bytes);
    }
    // Average files per batch: 1,200 files handled in 30 batches give 40, against the limit of 50.
    // A lower average shows that something other than the file limit ended batches.
    batches.items = static_cast<double>(last.indexed + last.skipped) / static_cast<double>(last.batches.ms.size());
  } else {
    batches.status = m.status;
  }
  status_ = m.status;
  if (recoll) m.peers.push_back(*recoll);
  report_.add(std::move(m));
  report_.add(std::move(batches));
}

// Adds its measure even when the engine has failed, so the report keeps a row for each query. The
// peers do not depend on the engine's status and are still timed.
void ContentPhase::search_one(const ContentQuery& q) {
  Measure m{.name = "content search: " + q.label + " (" + q.text + ")", .unit = "queries"};
  if (status_ == "ok") {
    SearchRuns runs = time_searches(
        *engine_, [&](uint64_t g) { return engine_->search_content(q.text, kContentLimit, g); }, o_.query_runs);
    m.status = runs.status;
    m.latencies = runs.latencies;
    m.items = 1;
    // value() returns a new object, and binding it to a const reference keeps it alive to the end
    // of the block.
    const Json& results = runs.last.value("results", Json::array());
    size_t excerpts = 0;
    for (const auto& hit : results) excerpts += hit.value("excerpt", "").empty() ? 0 : 1;
    m.extra = {{"total", runs.last.value("total", 0)},
               {"hits", results.size()},
               {"hits_with_excerpt", excerpts},
               {"suggestion", runs.last.value("suggestion", Json())},
               {"engine_ms_last", runs.last.value("ms", 0.0)}};
  } else {
    m.status = status_;
  }
  if (o_.peers && recoll_ready_) {
    auto p = time_peer("recollq -A (snippets)", recollq_command(recoll_dir_, q.text), o_.peer_query_runs,
                       {.system_path = true});
    if (p) m.peers.push_back(*p);
  }
  if (o_.peers && !q.rg_text.empty()) {
    auto p = time_peer("rg (no index)", rg_command(o_.docs, q.rg_text), o_.peer_query_runs);
    if (p) m.peers.push_back(*p);
  }
  report_.add(std::move(m));
}

void ContentPhase::searches() {
  if (status_ == "ok") {
    // Hands freed heap memory left from indexing back to the system before the engine is opened
    // again.
    malloc_trim(0);
    engine_ = Engine::open(db_);
    if (!engine_) status_ = "error: the index cannot be opened";
  }
  const auto queries = queries_of(summary_.value("queries", Json::object()));
  for (const auto& q : queries) search_one(q);
  const std::string common = queries.front().text;
  auto search = [&](uint64_t g) { return engine_->search_content(common, kContentLimit, g); };
  // Five searches establish the usual duration. A third of their median then goes to the
  // cancellation measure, so a median of 30 ms gives 10 ms, a point where a typical search is
  // still running.
  const SearchRuns probe = status_ == "ok" ? time_searches(*engine_, search, 5) : SearchRuns{.status = status_};
  if (probe.status != "ok") {
    report_.add(Measure{.name = "overtaken content search", .status = probe.status});
    return;
  }
  report_.add(cancellation("overtaken content search (" + common + ")", *engine_, search,
                           probe.latencies.median() / 3, o_.query_runs));
}

void ContentPhase::run() {
  std::ifstream in(o_.docs_summary);
  // With exceptions turned off, a missing or malformed file yields a discarded value. The phase
  // then ends before anything is added to the report.
  summary_ = Json::parse(in, nullptr, false);
  if (summary_.is_discarded()) {
    std::fprintf(stderr, "%s: not the documents' summary\n", o_.docs_summary.c_str());
    return;
  }
  std::optional<PeerResult> recoll;
  // Must precede index(), which attaches the recoll result and compares the two index sizes.
  if (o_.peers) recoll = recollindex();
  index(recoll);
  searches();
  engine_.reset();
}

}  // namespace

void run_content(const BenchOptions& options, Report& report) { ContentPhase(options, report).run(); }

}  // namespace ferrow::bench
