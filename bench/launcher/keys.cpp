// Every key the launcher bench types, timed through the C interface alone: for
// each text a typed query passes through, the name search (limit 200) on the
// names index and the content search (limit 100) on the content index, as the
// launcher asks them, each run several times in a row with a new generation.
// Tells which keys make the launcher's p99 without an X server; nothing is
// asserted.
//
//   bench_keys --names-db FILE [--tree DIR [--whole-tree yes]] [--content-db FILE [--docs DIR]...]
//              [--docs-summary FILE] [--runs N] [--query TEXT | --only TEXT] [--answers FILE]
//
// An index that does not exist is built first, as bench_launcher builds its
// own (the tree's names with the default settings, or with bench_system's
// when --whole-tree: hidden entries and the default exclusions too; the
// contents of every --docs folder to the end); bench_launcher's (<mode>/launcher/names.sqlite and
// content.sqlite) can be named instead. One JSON object per key, then the
// three slowest keys of each query by median. "first_ms" is each key's
// first search, which also fills what a reader keeps between searches, as
// the launcher's one search per key does. --query types that query alone;
// --only times that one text (under callgrind, say, with
// --toggle-collect=fw_search_names). --answers writes every key's last
// answers without their times, one JSON object a line, to compare builds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../system/measure.h"
#include "../system/ours.h"
#include "typed_queries.h"

namespace ferrow::bench {
namespace {

constexpr uint32_t kNameLimit = 200, kContentLimit = 100;

struct Options {
  std::string names_db, tree, content_db, docs_summary, query, only, answers;
  std::vector<std::string> docs;
  int runs = 20;
  bool whole_tree = false;
};

// An answer without what differs from run to run.
Json timeless(Json answer) {
  if (answer.is_object()) {
    answer.erase("ms");
    answer.erase("generation");
  }
  return answer;
}

// The launcher searches the text trimmed of blanks.
std::string trimmed(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\n") - begin + 1);
}

// Opens the index at db; when it does not exist yet, scans `roots` into it
// with the default settings (and indexes every content when asked).
std::unique_ptr<Engine> open_or_build(const std::string& db, const std::vector<std::string>& roots, const Json& config,
                                      bool contents) {
  const bool exists = std::filesystem::exists(db);
  if (!exists && roots.empty()) {
    std::fprintf(stderr, "%s does not exist and nothing to build it from\n", db.c_str());
    return nullptr;
  }
  auto engine = Engine::open(db);
  if (!engine) {
    std::fprintf(stderr, "%s: cannot be opened\n", db.c_str());
    return nullptr;
  }
  if (exists) return engine;
  Json patch = config;
  patch["roots"] = roots;
  engine->configure(patch);
  const double start = now_ms();
  const Json scan = engine->scan_roots();
  std::fprintf(stderr, "%s: scanned in %.0f ms: %s\n", db.c_str(), now_ms() - start, scan.dump().c_str());
  while (contents) {
    const Json batch = engine->index_content(5000, 10'000);
    if (reply_status(batch) != "ok" || batch.value("remaining", 0) == 0) break;
  }
  return engine;
}

struct Timed {
  double first_ms = 0;
  Latencies latencies;
  Json last;
};

template <class Search>
Timed timed(Engine& engine, int runs, Search&& search) {
  Timed out;
  for (int i = 0; i <= runs; ++i) {
    const uint64_t g = next_generation();
    engine.begin_query(g);
    const double start = now_ms();
    Json reply = search(g);
    (i > 0 ? out.latencies.ms.emplace_back() : out.first_ms) = now_ms() - start;
    out.last = std::move(reply);
  }
  return out;
}

Json figures(const Timed& t) {
  return {{"first_ms", t.first_ms},
          {"median_ms", t.latencies.median()},
          {"p99_ms", t.latencies.p99()},
          {"total", t.last.value("total", Json())},
          {"status", reply_status(t.last)}};
}

struct KeyFigures {
  std::string key;
  double names_median = 0, content_median = -1;
};

void print_slowest(const std::string& query, std::vector<KeyFigures> keys) {
  std::sort(keys.begin(), keys.end(),
            [](const KeyFigures& a, const KeyFigures& b) { return a.names_median > b.names_median; });
  Json slowest = Json::array();
  for (size_t i = 0; i < keys.size() && i < 3; ++i) {
    slowest.push_back({{"key", keys[i].key}, {"names_median_ms", keys[i].names_median}});
  }
  auto by_content = std::max_element(keys.begin(), keys.end(), [](const KeyFigures& a, const KeyFigures& b) {
    return a.content_median < b.content_median;
  });
  Json line = {{"query", query}, {"slowest_names", slowest}};
  if (by_content != keys.end() && by_content->content_median >= 0) {
    line["slowest_content"] = {{"key", by_content->key}, {"median_ms", by_content->content_median}};
  }
  std::printf("%s\n", line.dump().c_str());
}

int run(const Options& o) {
  const Json defaults = {{"cpu_target_percent", 100}};
  auto names = open_or_build(o.names_db, o.tree.empty() ? std::vector<std::string>{} : std::vector{o.tree},
                             o.whole_tree ? whole_tree_config(o.tree) : defaults, false);
  if (!names) return 1;
  std::unique_ptr<Engine> content;
  if (!o.content_db.empty() && !(content = open_or_build(o.content_db, o.docs, defaults, true))) return 1;
  Json summary = Json::object();
  if (!o.docs_summary.empty()) {
    std::ifstream in(o.docs_summary);
    summary = Json::parse(in, nullptr, false);
  }
  std::vector<std::string> queries = typed_queries(summary.is_discarded() ? Json::object() : summary);
  std::ofstream answers;
  if (!o.answers.empty()) answers.open(o.answers);
  if (!o.query.empty()) queries = {o.query};
  if (!o.only.empty()) queries = {o.only};
  for (const std::string& query : queries) {
    std::vector<KeyFigures> keys;
    for (const std::string& key : o.only.empty() ? keys_of(query) : std::vector<std::string>{query}) {
      const std::string text = trimmed(key);
      if (text.empty()) continue;
      KeyFigures f{key};
      Json line = {{"query", query}, {"key", key}};
      const Timed n = timed(*names, o.runs, [&](uint64_t g) { return names->search_names(text, kNameLimit, g); });
      line["names"] = figures(n);
      f.names_median = n.latencies.median();
      Json answer = {{"key", key}, {"names", timeless(n.last)}};
      if (content) {
        const Timed c =
            timed(*content, o.runs, [&](uint64_t g) { return content->search_content(text, kContentLimit, g); });
        line["content"] = figures(c);
        f.content_median = c.latencies.median();
        answer["content"] = timeless(c.last);
      }
      if (answers.is_open()) answers << answer.dump() << "\n";
      std::printf("%s\n", line.dump().c_str());
      std::fflush(stdout);
      keys.push_back(std::move(f));
    }
    print_slowest(query, std::move(keys));
  }
  return 0;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--names-db") o.names_db = v;
    else if (a == "--tree") o.tree = v;
    else if (a == "--content-db") o.content_db = v;
    else if (a == "--docs") o.docs.push_back(v);
    else if (a == "--docs-summary") o.docs_summary = v;
    else if (a == "--only") o.only = v;
    else if (a == "--query") o.query = v;
    else if (a == "--answers") o.answers = v;
    else if (a == "--whole-tree") o.whole_tree = v == "yes";
    else if (a == "--runs") o.runs = std::max(1, std::atoi(v.c_str()));
    else return false;
  }
  return argc % 2 == 1 && !o.names_db.empty();
}

}  // namespace
}  // namespace ferrow::bench

int main(int argc, char** argv) {
  ferrow::bench::Options o;
  if (!ferrow::bench::parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_keys --names-db FILE [--tree DIR [--whole-tree yes]] [--content-db FILE [--docs DIR]...] "
                 "[--docs-summary FILE] [--runs N] [--query TEXT | --only TEXT] [--answers FILE]\n");
    return 2;
  }
  return ferrow::bench::run(o);
}
