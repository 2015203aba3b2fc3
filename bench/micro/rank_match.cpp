// match_name over a list of typical file and application names: the cost per
// candidate that a name search or an application search pays per keystroke.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rank.h"

namespace {

const std::vector<std::string>& names() {
  static const std::vector<std::string> list = {
      "IMG_20240101_123456.jpg", "Quarterly Report 2023.pdf", "main.cpp", "node_modules", "CMakeLists.txt",
      "README.md", "Screenshot 2024-03-01 at 10.22.11.png", "budget-2024-final-v2.xlsx", "Google Drive.app",
      "Visual Studio Code.app", "report.tar.gz", ".zshrc", "MyFile2024_final.PDF", "HTMLParser.java",
      "invoice_0042.pdf", "Meeting notes (Tuesday).docx", "package-lock.json", "photos", "Downloads",
      "thesis_draft_chapter3_revised.tex", "Résumé final.docx", "Übersicht Projekte.numbers", "日本語のメモ.txt",
      "Ωμέγα.key", "backup-2023-12-31.zip", "Terminal.app", "libfoo.so.1.2.3", "Cargo.toml",
      "index.html", "style.min.css", "VID_20231224_181500.mp4", "Podcast Episode 12 - Interview.mp3",
  };
  return list;
}

void run(benchmark::State& state, const std::string& query) {
  const auto& list = names();
  size_t matched = 0;
  for (auto _ : state) {
    for (const auto& name : list) {
      auto m = ferrow::rank::match_name(query, name);
      benchmark::DoNotOptimize(m);
      matched += m.has_value();
    }
  }
  const double candidates = static_cast<double>(state.iterations() * list.size());
  // Seconds per candidate (printed with an SI prefix, "n" for nanoseconds).
  state.counters["per_candidate"] =
      benchmark::Counter(candidates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["matched"] = static_cast<double>(matched) / static_cast<double>(state.iterations());
}

}  // namespace

// One query per stage that typically decides, and queries that match nothing
// (every stage runs).
BENCHMARK_CAPTURE(run, prefix_rep, std::string("rep"));
BENCHMARK_CAPTURE(run, exact_readme, std::string("readme"));
BENCHMARK_CAPTURE(run, words_quarterly_report, std::string("quarterly report"));
BENCHMARK_CAPTURE(run, initials_gd, std::string("gd"));
BENCHMARK_CAPTURE(run, in_order_vsc, std::string("vsc"));
BENCHMARK_CAPTURE(run, edit_reprot, std::string("reprot"));
BENCHMARK_CAPTURE(run, edit_long_thesisdraft, std::string("thesisdarft"));
BENCHMARK_CAPTURE(run, none_xq, std::string("xq"));
BENCHMARK_CAPTURE(run, none_zzzz, std::string("zzzz"));
BENCHMARK_CAPTURE(run, non_ascii_uber, std::string("über"));

// One very long name (an application's name from a desktop entry may be up to
// a megabyte) that only the characters-in-order stage can decide: every 'a'
// is a start that fails late. The cost per name should grow with its length,
// not with its square.
void long_name(benchmark::State& state, bool ascii) {
  const std::string unit = ascii ? "axbx" : "\u00e4xbx";
  std::string name;
  while (name.size() < static_cast<size_t>(state.range(0))) name += unit;
  name += "c";
  const std::string query = ascii ? "abc" : "\u00e4bc";
  for (auto _ : state) benchmark::DoNotOptimize(ferrow::rank::match_name(query, name));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(name.size()));
}
BENCHMARK_CAPTURE(long_name, ascii, true)->RangeMultiplier(8)->Range(1 << 12, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(long_name, non_ascii, false)->RangeMultiplier(8)->Range(1 << 12, 1 << 20)->Unit(benchmark::kMillisecond);
