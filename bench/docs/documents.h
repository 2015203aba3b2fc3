// A deterministic corpus of documents for the content benchmarks: the same
// seed, count and word list give the same files on every machine. The text is
// drawn from a word list with a Zipf distribution behind a head of English
// function words, so the index meets very common, common and rare words as in
// real prose. Every kind the extraction reads is written, with the libraries
// the project already builds with (libzip, Snappy) and a hand-written PDF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "util/result.h"

namespace ferrow::bench {

struct DocumentOptions {
  uint64_t seed = 1;
  size_t documents = 3'000;
  std::string words_path = "/usr/share/dict/words";
};

// Words picked after writing, from the counted document frequencies, so that
// each content query has a known shape.
struct ContentQueries {
  std::string common;          // in about 40 % of the documents
  size_t common_docs = 0;
  std::string second;          // in about 15 %; "common second" is the two-word query
  size_t second_docs = 0;
  std::string rare;            // in two or three documents
  size_t rare_docs = 0;
  std::string phrase;          // two words planted next to each other
  size_t phrase_docs = 0;
  std::string miss;            // the common word with two inner letters swapped; in no document
};

struct DocumentSummary {
  size_t documents = 0;
  uint64_t text_bytes = 0;      // the prose written, before any markup or packaging
  uint64_t file_bytes = 0;      // what landed on disk
  std::map<std::string, size_t> per_kind;  // extension, package folders as "pages/" and so on
  ContentQueries queries;
};

// Writes the documents below root, which must exist and should be empty.
Result<DocumentSummary> write_documents(const DocumentOptions& options, const std::string& root);

// The summary as one JSON object (queries included).
std::string summary_json(const DocumentSummary& summary);

}  // namespace ferrow::bench
