// The bench's options, and the collected measures: each printed as one JSON
// line when it is taken, all of them as a table at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "measure.h"

namespace ferrow::bench {

struct BenchOptions {
  std::string tree;           // the name tree (written by corpus_gen)
  std::string docs;           // the document corpus (written by docs_gen)
  std::string docs_summary;   // docs_gen's summary, which names the content queries
  std::string work;           // databases, peer indexes and logs
  int runs = 3;               // full scans, rescans, updatedb and find
  int index_runs = 1;         // content indexing, ours and recollindex
  int query_runs = 50;        // each of our queries
  int peer_query_runs = 10;   // each peer query
  int change_batches = 6;
  int content_cpu = -1;       // the one CPU of the content runs; -1: the last one
  bool peers = true;
};

class Report {
 public:
  explicit Report(std::FILE* jsonl) : jsonl_(jsonl) {}
  // Prints the measure's JSON line at once (to stdout and the JSON lines file).
  void add(Measure m);
  void print_table(std::FILE* out) const;
  const std::vector<Measure>& measures() const { return measures_; }

 private:
  std::FILE* jsonl_;
  std::vector<Measure> measures_;
};

}  // namespace ferrow::bench
