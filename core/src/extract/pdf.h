// The PDF route of extraction. The PDF library runs in a helper process of
// its own, one per document, under limits of address space, CPU time and
// wall-clock time: a document that crashes or exhausts the library ends only
// that process, and the route reports "extractor panicked".
#pragma once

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

// The text of a PDF file, white space collapsed; the helper stops after 1 MiB
// of text, which is all extraction keeps. At most tested->size_bytes are read
// from the file (see open_tested for tested and for what is not read).
// Errors: the file's "{} (os error {})" text; "pdf: PDF error: {}",
// "pdf: IO error: {}" or "pdf: Formating error: {}" when the library rejects
// the document; "extractor panicked" when the helper crashed, overran a limit
// or could not be started.
HandlerResult pdf_text(const std::string& path, const platform::FileStatus* tested,
                       const PdfHelper& helper);

}  // namespace ferrow::extract
