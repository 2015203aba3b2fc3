// Searches while content batches run: name and content search latency
// (median, 99th percentile) on a tree of --files names with an idle engine
// and while a thread runs the app's content loop (50 files, 200 ms per call)
// on --docs new documents; content batch throughput alone and under that
// search load; and how long a search overtaken by a newer generation takes
// to answer once the newer one has begun; and the index statistics the
// diagnostics window asks for every 2 seconds (fw_stats), idle and while
// content batches run. Only the C interface is used.
//
//   bench_ops [--files N] [--docs N] [--queries N] [--seed S] [--dir DIR] [--tree TREE]
//
// --dir keeps the tree and the index there; without it a fresh folder under
// the temporary folder is used and removed. --tree names a tree written
// already with the same seed and size, which is only read (the documents go
// into the work folder, a root of their own). Prints one JSON object per
// measure.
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

#include <nlohmann/json.hpp>

#include "corpus.h"
#include "ferrow.h"

namespace {

using Json = nlohmann::json;
using ferrow::bench::Rng;
namespace fsys = std::filesystem;

constexpr uint32_t kBatchFiles = 50, kBatchBudgetMs = 200;
constexpr uint32_t kNameLimit = 200, kContentLimit = 100;
constexpr size_t kVocabulary = 5000, kWordsPerDoc = 150;

struct Options {
  size_t files = 100'000;
  size_t docs = 20'000;
  int queries = 200;
  uint64_t seed = 1;
  std::string dir;
  std::string tree;
};

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Json call(char* reply) {
  Json j = Json::parse(reply ? reply : "null", nullptr, false);
  fw_string_free(reply);
  return j;
}

std::atomic<uint64_t> g_generation{0};

struct Latencies {
  std::vector<double> ms;
  double at(double q) const {
    if (ms.empty()) return -1;
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    return s[std::min(s.size() - 1, static_cast<size_t>(q * static_cast<double>(s.size())))];
  }
  Json json() const { return {{"n", ms.size()}, {"median_ms", at(0.5)}, {"p99_ms", at(0.99)}}; }
};

void print(const std::string& name, Json figures) {
  figures["measure"] = name;
  // A query cut from a name may end inside a UTF-8 sequence.
  std::printf("%s\n", figures.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

// Pseudo-words of 2 to 4 syllables; index 0 is the most frequent in documents.
std::vector<std::string> vocabulary(Rng& rng) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ren", "tu", "sha", "vel", "dor", "bi", "nex",
                                           "qua", "po", "zin", "fe", "gar", "hu", "jo", "wes", "yal", "cro"};
  std::vector<std::string> words;
  while (words.size() < kVocabulary) {
    std::string w;
    for (uint64_t n = 2 + rng.below(3); n > 0; --n) w += kSyllables[rng.below(20)];
    if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
  }
  return words;
}

// Documents with a skewed word distribution: low indexes are common.
void write_docs(const std::string& folder, size_t count, const std::vector<std::string>& words, Rng& rng) {
  fsys::create_directories(folder);
  for (size_t i = 0; i < count; ++i) {
    std::string text;
    for (size_t w = 0; w < kWordsPerDoc; ++w) {
      const uint64_t a = rng.below(kVocabulary), b = rng.below(kVocabulary);
      text += words[a * b / kVocabulary];
      text += (w % 12 == 11) ? ".\n" : " ";
    }
    std::ofstream(folder + "/doc " + std::to_string(i) + ".txt") << text;
  }
}

// Name queries: the first letters of names found in the tree.
std::vector<std::string> name_queries(const std::vector<ferrow::bench::CorpusEntry>& entries, Rng& rng, int n) {
  std::vector<std::string> out;
  while (static_cast<int>(out.size()) < n) {
    const auto& e = entries[rng.below(entries.size())];
    const std::string name = e.path.substr(e.path.rfind('/') + 1);
    if (name.size() < 4 || name[0] == '.') continue;
    out.push_back(name.substr(0, 3 + rng.below(std::min<size_t>(name.size() - 3, 5))));
  }
  return out;
}

std::vector<std::string> content_queries(const std::vector<std::string>& words, Rng& rng, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    const uint64_t pick = rng.below(3);
    if (pick == 0) out.push_back(words[rng.below(20)]);                              // common
    if (pick == 1) out.push_back(words[20 + rng.below(500)]);                        // middling
    if (pick == 2) out.push_back(words[rng.below(50)] + " " + words[rng.below(50)]);  // two words
  }
  return out;
}

class Bench {
 public:
  Bench(FwEngine* engine, std::string tree) : engine_(engine), tree_(std::move(tree)) {}

  Json scan() { return call(fw_scan_roots(engine_)); }
  Json changed(const std::string& folder) {
    Json events = Json::array({{{"path", folder}, {"recursive", true}}});
    return call(fw_apply_events(engine_, events.dump().c_str()));
  }

  // The app's content loop until no more than down_to files are pending (or
  // three batches in a row did none): files done, batch times. Batches take
  // the newest files first, so new documents are done before the name tree's
  // files still pending from the start.
  struct Loop {
    uint64_t files = 0;
    double total_ms = 0;
    Latencies batches;
  };
  Loop content_loop(int64_t down_to = 0) {
    Loop loop;
    const double start = now_ms();
    for (int idle = 0; idle < 3;) {
      const double t = now_ms();
      Json b = call(fw_index_content(engine_, kBatchFiles, kBatchBudgetMs));
      loop.batches.ms.push_back(now_ms() - t);
      if (!b.contains("remaining")) {
        std::fprintf(stderr, "content batch: %s\n", b.dump().c_str());
        break;
      }
      const uint64_t done = b["indexed"].get<uint64_t>() + b["skipped"].get<uint64_t>();
      loop.files += done;
      if (b["remaining"].get<int64_t>() <= down_to) break;
      idle = done == 0 ? idle + 1 : 0;
    }
    loop.total_ms = now_ms() - start;
    return loop;
  }

  // Each query under a new generation, as the launcher sends them; stops
  // early when `until` turns false.
  Latencies searches(const std::vector<std::string>& queries, bool content, const std::atomic<bool>* until) {
    Latencies out;
    for (const std::string& q : queries) {
      if (until && !until->load()) break;
      const uint64_t g = ++g_generation;
      fw_begin_query(engine_, g);
      const double t = now_ms();
      Json r = call(content ? fw_search_content(engine_, q.c_str(), kContentLimit, g)
                            : fw_search_names(engine_, q.c_str(), kNameLimit, g));
      out.ms.push_back(now_ms() - t);
      if (!r.contains("results")) std::fprintf(stderr, "search %s: %s\n", q.c_str(), r.dump().c_str());
    }
    return out;
  }

  int64_t pending() { return call(fw_stats(engine_)).value("content_pending", int64_t{0}); }

  // `n` calls of fw_stats, back to back.
  Json stats(int n) {
    Latencies out;
    int64_t files = -1;
    for (int i = 0; i < n; ++i) {
      const double t = now_ms();
      Json r = call(fw_stats(engine_));
      out.ms.push_back(now_ms() - t);
      if (!r.contains("files")) std::fprintf(stderr, "stats: %s\n", r.dump().c_str());
      files = r.value("files", int64_t{-1});
    }
    Json j = out.json();
    j["files"] = files;
    return j;
  }

  // From the newer fw_begin_query to the overtaken search's answer, for
  // searches still running at that moment.
  Json overtaken(const std::string& query, bool content, double delay_ms, int runs) {
    Latencies latency;
    int cancelled = 0;
    for (int i = 0; i < runs; ++i) {
      const uint64_t g = ++g_generation;
      fw_begin_query(engine_, g);
      Json reply;
      double answered = 0;
      std::thread searcher([&] {
        reply = call(content ? fw_search_content(engine_, query.c_str(), kContentLimit, g)
                             : fw_search_names(engine_, query.c_str(), kNameLimit, g));
        answered = now_ms();
      });
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms));
      const double overtaken_at = now_ms();
      fw_begin_query(engine_, ++g_generation);
      searcher.join();
      if (answered <= overtaken_at) continue;
      latency.ms.push_back(answered - overtaken_at);
      cancelled += reply.value("cancelled", false) ? 1 : 0;
    }
    Json j = latency.json();
    j.update({{"query", query}, {"overtaken_after_ms", delay_ms}, {"answered_cancelled", cancelled}, {"attempts", runs}});
    return j;
  }

 private:
  FwEngine* engine_;
  std::string tree_;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--files") o.files = std::strtoull(v, nullptr, 10);
    else if (a == "--docs") o.docs = std::strtoull(v, nullptr, 10);
    else if (a == "--queries") o.queries = std::max(1, std::atoi(v));
    else if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10);
    else if (a == "--dir") o.dir = v;
    else if (a == "--tree") o.tree = v;
    else return false;
  }
  return true;
}

int run(const Options& o, const std::string& work) {
  Rng rng(o.seed);
  const std::string tree = o.tree.empty() ? work + "/tree" : o.tree;
  const std::string docs = o.tree.empty() ? tree + "/docs" : work + "/docs";
  const auto entries = ferrow::bench::generate_corpus({.seed = o.seed, .entries = o.files});
  if (o.tree.empty() && !fsys::exists(tree)) {
    fsys::create_directories(tree);
    if (auto s = ferrow::bench::write_corpus(entries, tree); !s) {
      std::fprintf(stderr, "%s\n", s.error().c_str());
      return 1;
    }
  }
  const std::string db = work + "/index/index.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(db + suffix);
  fsys::remove_all(docs);
  FwEngine* engine = fw_engine_open(db.c_str());
  if (engine == nullptr) {
    std::fprintf(stderr, "%s: cannot be opened\n", db.c_str());
    return 1;
  }
  Bench bench(engine, tree);
  Json roots = Json::array({tree});
  if (!o.tree.empty()) {
    fsys::create_directories(docs);
    roots.push_back(docs);
  }
  call(fw_configure(engine, Json{{"roots", roots}, {"cpu_target_percent", 100}}.dump().c_str()));
  const double t = now_ms();
  Json counts = bench.scan();
  Bench::Loop names_tree = bench.content_loop();
  print("prepare: scan and contents of the name tree",
        {{"scan", counts}, {"content_files", names_tree.files}, {"ms", now_ms() - t}});

  print("index statistics, idle", bench.stats(o.queries));

  const auto words = vocabulary(rng);
  const int64_t left_in_tree = bench.pending();
  write_docs(docs + "/a", o.docs / 2, words, rng);
  bench.changed(docs + "/a");
  Bench::Loop alone = bench.content_loop(left_in_tree);
  Json figures = alone.batches.json();
  figures.update({{"files", alone.files}, {"files_per_s", 1000.0 * static_cast<double>(alone.files) / alone.total_ms}});
  print("content batches, alone", figures);

  const auto names = name_queries(entries, rng, o.queries);
  const auto contents = content_queries(words, rng, o.queries);
  print("name search, idle", bench.searches(names, false, nullptr).json());
  const Latencies content_idle = bench.searches(contents, true, nullptr);
  print("content search, idle", content_idle.json());

  // The same searches while the content loop works through the second half.
  write_docs(docs + "/b", o.docs - o.docs / 2, words, rng);
  bench.changed(docs + "/b");
  std::atomic<bool> loop_running{true};
  Bench::Loop under_load;
  std::thread loop([&] {
    under_load = bench.content_loop(left_in_tree);
    loop_running = false;
  });
  Latencies names_busy, contents_busy;
  while (loop_running.load()) {
    const Latencies n = bench.searches(names, false, &loop_running);
    names_busy.ms.insert(names_busy.ms.end(), n.ms.begin(), n.ms.end());
    const Latencies c = bench.searches(contents, true, &loop_running);
    contents_busy.ms.insert(contents_busy.ms.end(), c.ms.begin(), c.ms.end());
  }
  loop.join();
  print("name search, while content batches run", names_busy.json());
  print("content search, while content batches run", contents_busy.json());
  figures = under_load.batches.json();
  figures.update({{"files", under_load.files},
                  {"files_per_s", 1000.0 * static_cast<double>(under_load.files) / under_load.total_ms}});
  print("content batches, under search load", figures);

  const Latencies probe = bench.searches({words[0]}, true, nullptr);
  print("overtaken content search", bench.overtaken(words[0], true, std::max(0.05, probe.at(0.5) / 3), o.queries));
  const Latencies name_probe = bench.searches({names[0]}, false, nullptr);
  print("overtaken name search", bench.overtaken(names[0], false, std::max(0.05, name_probe.at(0.5) / 3), o.queries));

  // Batches run back to back (on new documents while there are any) for as
  // long as the statistics are sampled.
  write_docs(docs + "/c", o.docs / 2, words, rng);
  bench.changed(docs + "/c");
  std::atomic<bool> sampling{true};
  std::thread batches([&] {
    while (sampling.load()) call(fw_index_content(engine, kBatchFiles, kBatchBudgetMs));
  });
  print("index statistics, while content batches run", bench.stats(std::max(10, o.queries / 4)));
  sampling = false;
  batches.join();
  fw_engine_close(engine);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: bench_ops [--files N] [--docs N] [--queries N] [--seed S] [--dir DIR] [--tree TREE]\n");
    return 2;
  }
  std::string work = o.dir;
  if (work.empty()) {
    std::string tmpl = (fsys::temp_directory_path() / "ferrow-bench-ops-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return 1;
    work = tmpl;
  }
  const int rc = run(o, work);
  if (o.dir.empty()) fsys::remove_all(work);
  return rc;
}
