// The PDF route of extraction. The PDF library runs in a helper process of
// its own, one per document, under limits of address space, CPU time and
// wall-clock time: a document that crashes or exhausts the library ends only
// that process, and the route reports "extractor panicked".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "extract/text.h"
#include "platform/fs.h"

namespace ferrow::extract {

// The route's text when the helper failed in any way other than rejecting the
// document.
inline constexpr std::string_view kExtractorPanicked = "extractor panicked";

struct PdfHelper {
  std::string path;  // the ferrow-pdf-text executable; empty: default_pdf_helper_path()
  uint64_t memory_limit_bytes = 1ull << 30;  // address space of the helper
  uint64_t cpu_limit_secs = 15;
  uint64_t timeout_ms = 30'000;  // wall clock, from start to exit
};

// ferrow-pdf-text next to the running executable, or else where the build
// tree put it.
std::string default_pdf_helper_path();

// The same helper with room for a second try: twice the CPU time and
// memory, four times the wall-clock time (which grows most on a busy
// machine, where the helper runs at a low priority).
PdfHelper with_room(const PdfHelper& helper);

// How a run of the helper was cut short before it answered.
enum class PdfStop {
  kNone,
  kLimit,      // it reached a limit of CPU time, wall-clock time or memory
  kCancelled,  // the caller's cancel flag
};

struct PdfReading {
  // The text, or the error: for kLimit "pdf: ..." naming the limit.
  HandlerResult result;
  PdfStop stop = PdfStop::kNone;
};

// The text of a PDF file, white space collapsed; the helper stops after 1 MiB
// of text, which is all extraction keeps. At most tested->size_bytes are read
// from the file (see open_tested for tested and for what is not read).
// Errors: the file's "{} (os error {})" text; "pdf: PDF error: {}",
// "pdf: IO error: {}" or "pdf: Formating error: {}" when the library rejects
// the document; "extractor panicked" when the helper crashed or could not be
// started; a limit reached or a cancel, as PdfStop says. `cancel`, when
// given, kills a running helper once raised (from any thread).
PdfReading pdf_text(const std::string& path, const platform::FileStatus* tested, const PdfHelper& helper,
                    const std::atomic<bool>* cancel = nullptr);

}  // namespace ferrow::extract
