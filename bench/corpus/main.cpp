// corpus_gen: writes (or lists) the benchmark name tree.
//   corpus_gen --out DIR [--entries N] [--seed S] [--content]
//   corpus_gen --list [--entries N] [--seed S]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corpus.h"

// Returns 2 for a wrong command line, 1 when writing fails and 0 otherwise. When an option is
// repeated, the last one counts.
int main(int argc, char** argv) {
  ferrow::bench::CorpusOptions options;
  std::string out;
  bool list = false;
  bool content = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // An option whose value is missing, such as a final "--seed", matches no branch and ends in
    // the usage message.
    bool has_value = i + 1 < argc;
    if (a == "--out" && has_value) {
      out = argv[++i];
    } else if (a == "--entries" && has_value) {
      options.entries = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--seed" && has_value) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--list") {
      list = true;
    } else if (a == "--content") {
      content = true;
    } else {
      std::fprintf(stderr, "usage: %s (--out DIR | --list) [--entries N] [--seed S] [--content]\n", argv[0]);
      return 2;
    }
  }
  if (out.empty() && !list) {
    std::fprintf(stderr, "give --out DIR or --list\n");
    return 2;
  }
  auto entries = ferrow::bench::generate_corpus(options);
  // --list wins over --out: with both given, the names are printed and nothing is written. Folders
  // are shown with a trailing "/" and size 0, separated by a tab.
  if (list) {
    for (const auto& e : entries) std::printf("%s%s\t%u\n", e.path.c_str(), e.is_dir ? "/" : "", e.size_bytes);
    return 0;
  }
  if (auto s = ferrow::bench::write_corpus(entries, out, content); !s) {
    std::fprintf(stderr, "%s\n", s.error().c_str());
    return 1;
  }
  std::printf("%zu entries under %s\n", entries.size(), out.c_str());
  return 0;
}
