// Search latency on a synthetic index: the median and 99th percentile of each
// name-search form (texts of 1, 2, 3 and 8 characters, filter-only queries, a
// relative folder) and of content searches by the number of matching
// documents (about 10, 1,000 and 100,000). Each form cycles through its
// queries; "hits" and "total" are means over the runs.
//
//   bench_search [--entries N] [--big] [--seed S] [--dir DIR] [--runs R] [--only TEXT]
// The default is 100,000 entries for routine runs; --big is 1,000,000. The
// index is built with the entry upsert over the benchmark name tree (no files
// on disk) and kept in DIR (reused while its stamp matches). Searches run on a
// query-only reader with a warm page cache, the engine's limits (200 names,
// 100 documents) and no offline volume. --only runs the forms whose label
// holds TEXT (for profiling one form).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"
#include "db/schema.h"
#include "db/search_content.h"
#include "db/search_names.h"
#include "db/upsert.h"
#include "excerpt.h"
#include "query.h"

namespace {

using Clock = std::chrono::steady_clock;
using ferrow::Status;
namespace fsys = std::filesystem;
namespace db = ferrow::db;

constexpr std::string_view kRoot = "/home/bench";
constexpr size_t kNameLimit = 200;
constexpr size_t kContentLimit = 100;
// Documents with a body: every file up to this many.
constexpr size_t kMaxDocuments = 120'000;
constexpr int64_t kNowSecs = 1'700'000'000;

struct Options {
  ferrow::bench::CorpusOptions corpus;
  std::string dir;
  std::string only;  // run only the forms whose label holds this text
  int runs = 200;
};

Status exec(db::Connection& conn, std::string_view sql) { return conn.exec(sql); }

// A body of about 60 words from a vocabulary of 4,000 made-up words, the
// frequent ones far more often (roughly Zipf), plus the marker words that fix
// how many documents a content query matches.
std::string body_for(ferrow::bench::Rng& rng, size_t doc, size_t documents) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti",  "vo", "xe", "zu",
                                           "ba", "de", "fo", "gi", "hu", "pa", "qui", "ro", "su", "te"};
  std::string body;
  const size_t words = 40 + rng.below(40);
  for (size_t w = 0; w < words; ++w) {
    // Zipf-like: small numbers much more often.
    uint64_t r = rng.below(4000);
    uint64_t n = (r * r) / 4000;
    std::string word;
    do {
      word += kSyllables[n % 20];
      n /= 20;
    } while (n > 0);
    word += kSyllables[(r * 7) % 20];
    body += word;
    body += ' ';
  }
  if (doc < 100'000) body += "common ";
  if (doc % std::max<size_t>(documents / 1000, 1) == 0) body += "kilo ";
  if (doc % std::max<size_t>(documents / 10, 1) == 0) body += "deca ";
  return body;
}

Status build_names(db::Connection& conn, const std::vector<ferrow::bench::CorpusEntry>& entries,
                   ferrow::bench::Rng& rng) {
  db::DirCache cache;
  if (auto s = exec(conn, "BEGIN"); !s) return s;
  int64_t ino = 1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    db::Entry entry;
    entry.path = std::string(kRoot) + "/" + e.path;
    entry.name = db::split_path(entry.path).second;
    entry.is_dir = e.is_dir;
    entry.size = e.size_bytes;
    entry.mtime = kNowSecs - static_cast<int64_t>(rng.below(5 * 365 * 86400));
    entry.dev = 1;
    entry.ino = ino++;
    auto r = db::upsert_cached(conn, entry, 1, cache);
    if (!r) return ferrow::fail(r.error());
    if (i % 20'000 == 19'999) {
      if (auto s = exec(conn, "COMMIT; BEGIN"); !s) return s;
    }
  }
  return exec(conn, "COMMIT");
}

Status build_bodies(db::Connection& conn, ferrow::bench::Rng& rng, size_t& documents) {
  auto ids = conn.prepare("SELECT id FROM files WHERE is_dir = 0 ORDER BY id");
  if (!ids) return ferrow::fail(ids.error());
  std::vector<int64_t> files;
  while (ids->step().value_or(false)) files.push_back(ids->column_int64(0));
  // Spread the documents over the whole index.
  documents = std::min(files.size(), kMaxDocuments);
  const double stride = static_cast<double>(files.size()) / static_cast<double>(documents);
  auto body = conn.prepare("INSERT INTO bodies(rowid, body) VALUES (?1, ?2)");
  auto text = conn.prepare("INSERT INTO texts(id, z) VALUES (?1, ?2)");
  if (!body || !text) return ferrow::fail(body ? text.error() : body.error());
  if (auto s = exec(conn, "BEGIN"); !s) return s;
  for (size_t d = 0; d < documents; ++d) {
    const int64_t id = files[static_cast<size_t>(static_cast<double>(d) * stride)];
    std::string b = body_for(rng, d, documents);
    body->reset();
    text->reset();
    if (auto s = body->bind_int64(1, id); !s) return s;
    if (auto s = body->bind_text(2, b); !s) return s;
    if (auto r = body->run(); !r) return ferrow::fail(r.error());
    if (auto s = text->bind_int64(1, id); !s) return s;
    if (auto s = text->bind_blob(2, ferrow::excerpt::compress(b)); !s) return s;
    if (auto r = text->run(); !r) return ferrow::fail(r.error());
    if (d % 20'000 == 19'999) {
      if (auto s = exec(conn, "COMMIT; BEGIN"); !s) return s;
    }
  }
  if (auto s = exec(conn, "COMMIT"); !s) return s;
  return exec(conn, "INSERT INTO bodies(bodies) VALUES ('optimize'); INSERT INTO names(names) VALUES ('optimize')");
}

// Builds the index unless DIR holds one made with the same seed and size; an
// index that is reused is migrated, so it gains indexes added since it was made.
ferrow::Result<size_t> prepare_index(const Options& o, const std::string& db_path) {
  const std::string stamp = std::to_string(o.corpus.seed) + " " + std::to_string(o.corpus.entries);
  const std::string stamp_path = db_path + ".stamp";
  std::ifstream in(stamp_path);
  std::string have, documents;
  const bool reuse =
      in && std::getline(in, have) && have == stamp && std::getline(in, documents) && fsys::exists(db_path);
  if (!reuse) {
    for (const char* suffix : {"", "-wal", "-shm"}) fsys::remove(db_path + suffix);
  }
  auto conn = db::open(db_path);
  if (!conn) return ferrow::fail(conn.error());
  if (auto s = db::migrate(*conn); !s) return ferrow::fail(s.error());
  if (reuse) return std::strtoull(documents.c_str(), nullptr, 10);

  auto t0 = Clock::now();
  auto entries = ferrow::bench::generate_corpus(o.corpus);
  ferrow::bench::Rng rng(o.corpus.seed ^ 0x5EA4C4);
  auto t1 = Clock::now();
  if (auto s = build_names(*conn, entries, rng); !s) return ferrow::fail(s.error());
  if (auto s = db::add_lookup_indexes(*conn); !s) return ferrow::fail(s.error());  // as a full scan ends
  auto t2 = Clock::now();
  size_t docs = 0;
  if (auto s = build_bodies(*conn, rng, docs); !s) return ferrow::fail(s.error());
  if (auto s = exec(*conn, "PRAGMA wal_checkpoint(TRUNCATE)"); !s) return ferrow::fail(s.error());
  std::ofstream(stamp_path) << stamp << "\n" << docs << "\n";
  auto secs = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  std::printf("built the index: %zu entries upserted in %.1f s (tree generated in %.1f s), %zu documents in %.1f s\n",
              entries.size(), secs(t1, t2), secs(t0, t1), docs, secs(t2, Clock::now()));
  return docs;
}

struct Form {
  std::string label;
  std::vector<std::string> queries;
};

struct Figures {
  double median_ms = 0;
  double p99_ms = 0;
  double mean_hits = 0;
  double mean_total = 0;
  bool more = false;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

template <class Search>
ferrow::Result<Figures> measure(const Form& form, int runs, Search search) {
  std::vector<double> ms;
  Figures f;
  for (const auto& q : form.queries) {  // warm-up
    if (auto r = search(ferrow::query::parse(q)); !r) return ferrow::fail(q + ": " + r.error());
  }
  for (int i = 0; i < runs; ++i) {
    const std::string& q = form.queries[static_cast<size_t>(i) % form.queries.size()];
    auto t0 = Clock::now();
    auto r = search(ferrow::query::parse(q));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!r) return ferrow::fail(q + ": " + r.error());
    f.mean_hits += static_cast<double>(r->hits.size());
    f.mean_total += static_cast<double>(r->total);
    if constexpr (requires { r->more; }) f.more = f.more || r->more;
  }
  f.median_ms = percentile(ms, 0.5);
  f.p99_ms = percentile(ms, 0.99);
  f.mean_hits /= runs;
  f.mean_total /= runs;
  return f;
}

void print(const Form& form, const Figures& f) {
  std::printf("%-30s %9.2f %9.2f %9.0f %9.0f %5s   %s\n", form.label.c_str(), f.median_ms, f.p99_ms, f.mean_hits,
              f.mean_total, f.more ? "yes" : "", form.queries.front().c_str());
}

int run(const Options& o) {
  std::string base = o.dir.empty() ? (fsys::temp_directory_path() / "ferrow-bench-search").string() : o.dir;
  fsys::create_directories(base);
  const std::string db_path = base + "/index-" + std::to_string(o.corpus.entries) + ".sqlite";
  auto documents = prepare_index(o, db_path);
  if (!documents) return std::fprintf(stderr, "%s\n", documents.error().c_str()), 1;
  auto reader = db::open(db_path);
  if (!reader || !reader->exec("PRAGMA query_only=1;")) return std::fprintf(stderr, "cannot open a reader\n"), 1;

  const std::vector<Form> name_forms = {
      {"1 character", {"r", "s", "t", "m", "d", "p", "b", "c"}},
      {"2 characters", {"re", "sc", "ta", "me", "dr", "pr", "bu", "co"}},
      {"3 characters", {"rep", "sca", "tab", "mee", "dra", "pro", "bud", "con"}},
      {"8 characters",
       {"proposal", "contract", "personal", "document", "projects", "overview", "meetings", "reciepts"}},
      {"filter only", {"ext:pdf", "kind:image", "modified:30d", "kind:folder"}},
      // Few entries pass: the newest-first walk reads far before it has enough.
      {"filter only, few pass", {"size:>100mb", "ext:pdf in:Projects"}},
      {"relative folder", {"report in:Projects", "notes in:work", "scan in:2023", "budget in:documents/taxes"}},
  };
  std::printf("index: %zu entries, %zu documents; %d runs per form\n\n", o.corpus.entries, *documents, o.runs);
  std::printf("%-30s %9s %9s %9s %9s %5s   %s\n", "name search (limit 200)", "median ms", "p99 ms", "hits", "total",
              "more", "first query");
  for (const auto& form : name_forms) {
    if (form.label.find(o.only) == std::string::npos) continue;
    auto f = measure(form, o.runs,
                     [&](const ferrow::query::Query& q) { return db::search_names(*reader, q, kNameLimit, {}); });
    if (!f) return std::fprintf(stderr, "%s\n", f.error().c_str()), 1;
    print(form, *f);
  }

  const std::vector<Form> content_forms = {
      {"~10 documents", {"deca"}},
      {"~1k documents", {"kilo"}},
      {"~100k documents", {"common"}},
      {"~100k documents, prefix", {"commo"}},
      {"~1k documents in a folder", {"kilo in:Projects"}},
  };
  std::printf("\n%-30s %9s %9s %9s %9s %5s   %s\n", "content search (limit 100)", "median ms", "p99 ms", "hits",
              "total", "", "query");
  for (const auto& form : content_forms) {
    if (form.label.find(o.only) == std::string::npos) continue;
    auto f = measure(form, std::max(o.runs / 4, 10),
                     [&](const ferrow::query::Query& q) { return db::search_content(*reader, q, kContentLimit, {}); });
    if (!f) return std::fprintf(stderr, "%s\n", f.error().c_str()), 1;
    print(form, *f);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--entries" && has_value) {
      o.corpus.entries = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--big") {
      o.corpus.entries = 1'000'000;
    } else if (a == "--seed" && has_value) {
      o.corpus.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--dir" && has_value) {
      o.dir = argv[++i];
    } else if (a == "--only" && has_value) {
      o.only = argv[++i];
    } else if (a == "--runs" && has_value) {
      o.runs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--entries N] [--big] [--seed S] [--dir DIR] [--runs R] [--only TEXT]\n",
                   argv[0]);
      return 2;
    }
  }
  return run(o);
}
