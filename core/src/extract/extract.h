// Extraction: one file, or one iWork package folder, to plain UTF-8 text for
// the content index, under the size limits, or the reason why not.
//
// Stateless: any number of calls may run at once on different threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "extract/pdf.h"
#include "extract/text.h"
#include "platform/fs.h"

namespace ferrow::extract {

enum class Outcome {
  kText,         // text was extracted (it may be empty)
  kUnsupported,  // not a regular file or package folder, or nothing readable as text
  kDataless,     // a cloud placeholder whose data is not on the disk
  kTooLarge,     // the entry's size is above the limit
  kFailed,       // reading or decoding failed
  // The PDF reader reached a limit of CPU time, wall-clock time or memory:
  // not a verdict on the file, which may finish with more room or on a
  // quieter machine. The text names the limit.
  kOverLimit,
  kStopped,  // the cancel flag stopped the PDF reader before it answered
};

struct Extraction {
  Outcome outcome = Outcome::kUnsupported;
  std::string text;  // kText: the text, at most 1 MiB; kFailed, kOverLimit: the message; else empty

  static Extraction text_of(std::string text) { return {Outcome::kText, std::move(text)}; }
  static Extraction failed(std::string message) { return {Outcome::kFailed, std::move(message)}; }
  static Extraction of(Outcome outcome) { return {outcome, {}}; }

  bool operator==(const Extraction&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Extraction& e);  // for test failures

struct Options {
  const platform::FileSystem* fs = &platform::real_fs();  // the entry's status; tests fake it
  PdfHelper pdf;
  // When given and raised (from any thread), a running PDF reader is killed
  // and the outcome is kStopped. Other formats finish.
  const std::atomic<bool>* cancel = nullptr;
};

// Extracts the text of path when it is a regular file, or a folder with an
// iWork extension, of at most max_bytes. Never fails otherwise: every failure,
// an unexpected one inside a format handler included ("extractor panicked"),
// is an outcome. Metadata, open and read errors read "{} (os error {})".
Extraction extract(const std::string& path, uint64_t max_bytes, const Options& options = {});

// The format handler for a lower-case extension (empty when the name has
// none), given the entry extract tested. PDFs are not among them: extract
// reads them itself, since a reader at a limit or cancelled is an outcome of
// its own, not a failure.
HandlerResult extract_by_extension(std::string_view ext, const std::string& path,
                                   const platform::FileStatus& tested);

}  // namespace ferrow::extract
