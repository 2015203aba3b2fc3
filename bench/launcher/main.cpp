// The launcher end to end: the real search model on the real pools over the
// indexes of the bench corpora (names of the tree, contents of the
// documents), the real controller, panel and views in an Xvfb of the bench's
// own, keys typed through the X server. Nothing is asserted; one JSON object
// per measure, and a table.
//
//   bench_launcher --tree DIR --docs DIR --docs-summary FILE --work DIR
//                  [--tree-stamp TEXT] [--docs-stamp TEXT] [--table FILE] [--show-cycles N]
//
// Measures: keystroke to painted (each query typed one key at a time, each
// generation left to finish; from the key reaching the query field to the
// first frame painted after each column's answer, and after all three), idle
// and while the content loop runs; typing at 30 ms per key (last key to all
// three painted, frames a 60 Hz timer on the main thread missed, the longest
// stall); show() to the first frame with the field focused; memory with every
// row's icon fetched, and the icon cache.
#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher/icon_cache.h"
#include "app/launcher/indexer_status.h"
#include "app/launcher/launcher_controller.h"
#include "app/launcher/launcher_panel.h"
#include "app/launcher/launcher_view.h"
#include "app/launcher/quick_look_controller.h"
#include "app/launcher/search_pools.h"
#include "app/platform/clipboard.h"
#include "app/platform/icon_provider.h"
#include "app/platform/serial_queue.h"
#include "app/platform/x11_window_system.h"
#include "bench_index.h"
#include "probes.h"
#include "typed_queries.h"
#include "x_display.h"

namespace ferrow::bench {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Options {
  std::string tree, docs, docs_summary, work, tree_stamp, docs_stamp, table;
  int show_cycles = 100;
};

// The launcher opens nothing here.
class NoWorkspace final : public app::Workspace {
 public:
  void openPath(const std::string&) override {}
  void openApplication(const std::string&) override {}
  void openWith(const std::string&, const app::AppChoice&) override {}
  void applicationsFor(const std::string&, size_t, std::function<void(std::vector<app::AppChoice>)> done) override {
    done({});
  }
  void reveal(const std::string&) override {}
  void checkPresent(const std::string&, std::function<void(bool)> done) override { done(true); }
  void setOpenFailureHandler(std::function<void(app::OpenFailure)>) override {}
};

struct Stack {
  explicit Stack(const Indexes& indexes)
      : backend(std::make_shared<SplitSearchBackend>(indexes)),
        controller(model, status, {main, windows, quick_look, icons, workspace, QDir::homePath().toStdString()}) {}

  app::MainThreadExecutor main;
  app::SearchPools pools{main};
  std::shared_ptr<SplitSearchBackend> backend;
  NoWorkspace workspace;
  app::SystemClipboard clipboard;
  app::SearchModel model{backend, pools.executors(main), workspace, clipboard};
  app::PublishedIndexerStatus status;
  app::SerialQueue preview_worker{"preview"};
  app::QuickLookController quick_look{preview_worker, main};
  app::ThemeIconProvider icon_provider;
  app::IconCache icons{icon_provider, 1.0};
  app::X11WindowSystem windows;
  app::LauncherController controller;
};

class Bench {
 public:
  Bench(Stack& s, Keyboard& keyboard) : s_(s), keyboard_(keyboard) {}

  QLineEdit& field() { return *s_.controller.view().field(); }

  // Empties the query and waits for the frame that shows it.
  void clear() {
    s_.model.setQuery({});
    runUntil([&] { return field().text().isEmpty() && !s_.model.isAnyLoading(); }, 5s);
    runUntil([] { return false; }, 50ms);
  }

  void fetchEveryIcon() {
    for (app::ColumnID c : app::kAllColumns) {
      for (const auto& item : s_.model.column(c).items) s_.icons.icon(item);
    }
  }

  // Each query typed one key at a time, each generation left to finish.
  struct Typed {
    std::array<Latencies, 3> column;
    Latencies all;
    std::vector<std::string> keys;  // the text after each key measured, in their order
    int timeouts = 0;
  };
  Typed typeSlowly(FrameProbe& probe, const std::vector<std::string>& texts) {
    Typed out;
    for (const std::string& text : texts) {
      clear();
      for (size_t i = 0; i < text.size(); ++i) {
        const int before = probe.keysSeen();
        keyboard_.type(text[i]);
        if (!runUntil([&] { return probe.keysSeen() > before && probe.trace().done(); }, 10s)) {
          ++out.timeouts;
          continue;
        }
        for (size_t c = 0; c < 3; ++c) out.column[c].ms.push_back(probe.trace().column[c]);
        out.all.ms.push_back(probe.trace().all());
        out.keys.push_back(text.substr(0, i + 1));
      }
      fetchEveryIcon();
    }
    return out;
  }

  // Each query typed at 30 ms per key by another thread.
  Json typeFast(FrameProbe& probe, const std::vector<std::string>& texts) {
    Latencies last_key;
    int dropped = 0, timeouts = 0;
    double longest = 0;
    FrameTicker ticker;
    for (const std::string& text : texts) {
      clear();
      const int before = probe.keysSeen();
      ticker.start();
      std::thread typist([&] {
        auto at = std::chrono::steady_clock::now();
        for (char ch : text) {
          std::this_thread::sleep_until(at);
          keyboard_.type(ch);
          at += 30ms;
        }
      });
      const bool done = runUntil(
          [&] {
            return probe.keysSeen() - before == static_cast<int>(text.size()) && probe.trace().done();
          },
          15s);
      typist.join();
      ticker.stop();
      dropped += ticker.dropped();
      longest = std::max(longest, ticker.longestStallMs());
      if (done) {
        last_key.ms.push_back(probe.trace().all());
      } else {
        ++timeouts;
      }
    }
    Json j = last_key.json();
    j.update({{"frames_dropped", dropped}, {"longest_stall_ms", longest}, {"timeouts", timeouts}});
    return j;
  }

  // show() to the first frame painted with the field focused.
  Json showCycles(FrameProbe& probe, int cycles) {
    Latencies rest;
    double first = -1;
    for (int i = 0; i < cycles; ++i) {
      s_.controller.hide(false);
      runUntil([&] { return !s_.controller.panel().isVisible(); }, 5s);
      runUntil([] { return false; }, 20ms);
      double shown_at = -1;
      probe.onFrame = [&] {
        if (shown_at < 0 && field().hasFocus()) shown_at = now_ms();
      };
      const uint32_t hot_key_time = keyboard_.serverTime();
      const double t = now_ms();
      s_.controller.show(hot_key_time);
      runUntil([&] { return shown_at >= 0; }, 5s);
      probe.onFrame = nullptr;
      if (shown_at < 0) continue;
      (i == 0 ? first : rest.ms.emplace_back()) = shown_at - t;
    }
    Json j = rest.json();
    j["first_ms"] = first;
    return j;
  }

 private:
  Stack& s_;
  Keyboard& keyboard_;
};

std::map<std::string, int64_t> memory_kib() {
  std::map<std::string, int64_t> out;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"VmRSS", "RssAnon", "VmSwap"}) {
      if (line.starts_with(std::string(key) + ":")) out[key] = std::atoll(line.c_str() + std::strlen(key) + 1);
    }
  }
  return out;
}

void print(Json& all, const std::string& name, Json figures) {
  figures["measure"] = name;
  std::printf("%s\n", figures.dump().c_str());
  std::fflush(stdout);
  all.push_back(std::move(figures));
}

// With the keys that took longest, which make the p99.
Json typed_json(const Bench::Typed& t, size_t c) {
  const Latencies& l = c < 3 ? t.column[c] : t.all;
  Json j = l.json();
  j["timeouts"] = t.timeouts;
  std::vector<size_t> order(l.ms.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t shown = std::min<size_t>(order.size(), 3);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                    [&](size_t a, size_t b) { return l.ms[a] > l.ms[b]; });
  Json slowest = Json::array();
  for (size_t i = 0; i < shown; ++i) slowest.push_back({{"key", t.keys[order[i]]}, {"ms", l.ms[order[i]]}});
  j["slowest_keys"] = std::move(slowest);
  return j;
}

void print_typed(Json& all, const Bench::Typed& t, const std::string& when) {
  static const char* const kColumns[] = {"applications", "file names", "file contents", "all three"};
  for (size_t c = 0; c < 4; ++c) print(all, "keystroke to painted, " + when + ": " + kColumns[c], typed_json(t, c));
}

int run(const Options& o) {
  Xvfb x;
  if (!x.start()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "bench_launcher";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  Json all = Json::array();
  Json prep;
  const auto indexes = prepareIndexes({o.tree, o.docs, o.work, o.tree_stamp, o.docs_stamp}, prep);
  if (!indexes) return 1;
  print(all, "prepare: the indexes of the corpora", prep);
  std::ifstream summary_file(o.docs_summary);
  const Json summary = Json::parse(summary_file, nullptr, false);
  const auto texts = typed_queries(summary.is_discarded() ? Json::object() : summary);

  Stack s(*indexes);
  Keyboard keyboard;
  Bench bench(s, keyboard);
  s.controller.show(keyboard.serverTime());
  if (!runUntil([&] { return bench.field().hasFocus(); }, 10s)) {
    std::fprintf(stderr, "the panel did not take the focus\n");
    return 1;
  }
  FrameProbe probe(s.controller.panel(), bench.field(), s.model);

  print_typed(all, bench.typeSlowly(probe, texts), "idle");

  ContentLoop loop(indexes->content, newDocsFolder(o.work), [&s](int64_t remaining) {
    s.main.post([&s, remaining] { s.status.setPendingContent(remaining); });
  });
  loop.start();
  print_typed(all, bench.typeSlowly(probe, texts), "content loop running");
  loop.stop();
  print(all, "content loop batches while typing", loop.figures());
  runUntil([] { return false; }, 100ms);  // the last progress posts
  s.status.setPendingContent(0);

  print(all, "typing at 30 ms per key: last key to all three painted", bench.typeFast(probe, texts));
  print(all, "panel show to the first frame with the field focused", bench.showCycles(probe, o.show_cycles));

  const auto mem = memory_kib();
  print(all, "memory after the queries, every row's icon fetched",
        {{"rss_anon_plus_swap_mib", static_cast<double>(mem.at("RssAnon") + mem.at("VmSwap")) / 1024},
         {"vm_rss_mib", static_cast<double>(mem.at("VmRSS")) / 1024},
         {"icon_cache_entries", s.icons.entries()},
         {"icon_cache_bytes", s.icons.bytes()}});

  if (!o.table.empty()) {
    std::ofstream table(o.table);
    table << "| measure | median ms | p99 ms | other |\n|---|---:|---:|---|\n";
    for (const Json& m : all) {
      if (!m.contains("median_ms")) continue;
      Json other = m;
      for (const char* k : {"measure", "median_ms", "p99_ms", "n"}) other.erase(k);
      table << "| " << m["measure"].get<std::string>() << " | " << m["median_ms"] << " | " << m["p99_ms"] << " | "
            << other.dump() << " |\n";
    }
  }
  s.controller.hide(false);
  return 0;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--tree") o.tree = v;
    else if (a == "--docs") o.docs = v;
    else if (a == "--docs-summary") o.docs_summary = v;
    else if (a == "--work") o.work = v;
    else if (a == "--tree-stamp") o.tree_stamp = v;
    else if (a == "--docs-stamp") o.docs_stamp = v;
    else if (a == "--table") o.table = v;
    else if (a == "--show-cycles") o.show_cycles = std::max(2, std::atoi(v.c_str()));
    else return false;
  }
  return !o.tree.empty() && !o.docs.empty() && !o.work.empty();
}

}  // namespace
}  // namespace ferrow::bench

int main(int argc, char** argv) {
  ferrow::bench::Options o;
  if (!ferrow::bench::parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_launcher --tree DIR --docs DIR --docs-summary FILE --work DIR [--tree-stamp TEXT] "
                 "[--docs-stamp TEXT] [--table FILE] [--show-cycles N]\n");
    return 2;
  }
  return ferrow::bench::run(o);
}
