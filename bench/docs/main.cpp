// docs_gen: writes the benchmark document corpus and prints its summary (the
// content queries included) as JSON.
//   docs_gen --out DIR [--documents N] [--seed S] [--words FILE] [--summary FILE]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "documents.h"

// Turns the flags into the options, makes the output directory, passes both to write_documents and
// prints what summary_json makes of the result. Exit code 2 means a bad command line, found before
// anything is written; 1 means the directory or the corpus could not be made.
int main(int argc, char** argv) {
  ferrow::bench::DocumentOptions options;
  std::string out;
  std::string summary_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // A known flag given last, without its value, fails every test below and ends in the usage
    // text.
    const bool has_value = i + 1 < argc;
    if (a == "--out" && has_value) {
      out = argv[++i];
    } else if (a == "--documents" && has_value) {
      options.documents = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--seed" && has_value) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--words" && has_value) {
      options.words_path = argv[++i];
    } else if (a == "--summary" && has_value) {
      summary_path = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --out DIR [--documents N] [--seed S] [--words FILE] [--summary FILE]\n", argv[0]);
      return 2;
    }
  }
  // strtoull gives 0 for text that is no number, so "--documents abc" stops here too.
  if (out.empty() || options.documents == 0) {
    std::fprintf(stderr, "give --out DIR and at least one document\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  // An existing directory sets no error, so only ec tells failure apart.
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  auto summary = ferrow::bench::write_documents(options, out);
  if (!summary) {
    std::fprintf(stderr, "%s\n", summary.error().c_str());
    return 1;
  }
  const std::string json = ferrow::bench::summary_json(*summary);
  if (!summary_path.empty()) std::ofstream(summary_path) << json << "\n";
  std::printf("%s\n", json.c_str());
  return 0;
}
