// A deterministic tree of file and folder names for benchmarks: the same seed
// and size give the same tree on every machine. Names are realistic (words,
// dates, versions, mixed case, spaces, digits, non-ASCII), folders deep and
// wide, with hidden folders, dependency folders, version-control folders,
// application packages and a cache-tagged build folder mixed in, so a walk
// meets the exclusion rules as it would in a home folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace ferrow::bench {

struct CorpusOptions {
  uint64_t seed = 1;
  size_t entries = 100'000;  // files and folders, the top folder not counted
};

struct CorpusEntry {
  std::string path;  // relative, "/"-separated; parents come before children
  bool is_dir = false;
  uint32_t size_bytes = 0;  // a plausible size for the name; 0 for folders
};

std::vector<CorpusEntry> generate_corpus(const CorpusOptions& options);

// Creates the entries below root, which must exist. Files hold size_bytes of
// text when with_content is set, else nothing.
Status write_corpus(const std::vector<CorpusEntry>& entries, const std::string& root, bool with_content = false);

// A small deterministic random source (splitmix64), the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [0, n); n > 0.
  uint64_t below(uint64_t n) { return next() % n; }
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

 private:
  uint64_t state_;
};

}  // namespace ferrow::bench
