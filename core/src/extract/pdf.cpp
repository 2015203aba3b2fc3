/*
 * Has a separate helper process read a PDF and turns its answer into a PdfReading. pdf_text opens
 * the file through open_tested and hands its descriptor, a byte count and the limits to
 * run_helper. A reply that arrives goes to decode_reply, which tells text from a rejected document
 * by the tag byte. A run without a reply is sorted by its HelperFailure into a cancel, a limit, a
 * helper fault or a read error.
 */
#include "extract/pdf.h"

#include <cstdio>
#include <string>
#include <vector>

#include "extract/helper_process.h"
#include "extract/pdf_protocol.h"
#include "util/unicode.h"

namespace ferrow::extract {
namespace {

constexpr std::string_view kHelperName = "ferrow-pdf-text";
// A tag byte and the text; a longer reply is a fault of the helper.
constexpr size_t kMaxReplyBytes = 1 + kMaxTextBytes;

Error panicked() { return Error(kExtractorPanicked); }

// "Tabc" gives the text "abc" and "Pbad" the error "pdf: PDF error: bad". A lone "T" is a valid
// reply with empty text, unlike an empty reply, which counts as a fault. Payloads pass through
// lossy_utf8 because the helper's bytes are not relied on to be UTF-8.
HandlerResult decode_reply(std::string_view reply) {
  if (reply.empty()) return fail(panicked());
  const std::string_view payload = reply.substr(1);
  switch (reply[0]) {
    case pdf_protocol::kText:
      return std::optional<std::string>(unicode::lossy_utf8(payload));
    case pdf_protocol::kPdfError:
      return fail("pdf: PDF error: " + unicode::lossy_utf8(payload));
    case pdf_protocol::kIoError:
      return fail("pdf: IO error: " + unicode::lossy_utf8(payload));
    case pdf_protocol::kFormatError:
      return fail("pdf: Formating error: " + unicode::lossy_utf8(payload));
    default:
      return fail(panicked());
  }
}

// %g drops trailing zeros, so 30000 ms reads "30" and 1500 ms reads "1.5".
std::string seconds_text(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(ms) / 1000);
  return text;
}

// Which limit the helper reached, with its value.
std::string limit_text(HelperFailure::Kind kind, const HelperLimits& limits) {
  // The default case stands for the wall clock, so this may be called only for a failure whose
  // hit_limit() is true. The shift turns bytes into whole MiB: 1 << 30 reads as 1024.
  switch (kind) {
    case HelperFailure::Kind::kCpuLimit:
      return "pdf: reading needed more than " + std::to_string(limits.cpu_limit_secs) + " s of processor time";
    case HelperFailure::Kind::kMemoryLimit:
      return "pdf: reading needed more than " + std::to_string(limits.memory_limit_bytes >> 20) + " MiB of memory";
    default:
      return "pdf: reading took more than " + seconds_text(limits.timeout_ms) + " s";
  }
}

}  // namespace

std::string default_pdf_helper_path() {
#ifdef FERROW_PDF_HELPER_BUILD_PATH
  return helper_beside_executable(kHelperName, FERROW_PDF_HELPER_BUILD_PATH);
#else
  return helper_beside_executable(kHelperName, "");
#endif
}

// With the default limits this gives 2 GiB, 30 s of CPU time and 120 s of wall-clock time. The
// factors apply to whatever is passed in, so repeated calls compound.
PdfHelper with_room(const PdfHelper& helper) {
  PdfHelper roomy = helper;
  roomy.memory_limit_bytes = helper.memory_limit_bytes * 2;
  roomy.cpu_limit_secs = helper.cpu_limit_secs * 2;
  roomy.timeout_ms = helper.timeout_ms * 4;
  return roomy;
}

PdfReading pdf_text(const std::string& path, const platform::FileStatus* tested, const PdfHelper& helper,
                    const std::atomic<bool>* cancel) {
  auto file = open_tested(path, tested);
  if (!file) return {fail(std::move(file.error()))};
  // The entry is gone or was replaced: the reading holds neither text nor an error, and stop stays
  // kNone.
  if (!*file) return {std::nullopt};
  const auto send_bytes = static_cast<uint64_t>(tested != nullptr ? tested->size_bytes : (*file)->size_bytes);
  // The helper's text cap and kMaxReplyBytes both derive from kMaxTextBytes. They must change
  // together, or a full-length text plus its tag would no longer fit the reply.
  const std::vector<std::string> argv = {helper.path.empty() ? default_pdf_helper_path() : helper.path,
                                         std::to_string(kMaxTextBytes)};
  const HelperLimits limits{helper.memory_limit_bytes, helper.cpu_limit_secs, helper.timeout_ms};
  auto reply = run_helper(argv, limits, (*file)->fd.get(), send_bytes, kMaxReplyBytes, cancel);
  // Stop stays kNone even if the reply reports an error, because the helper did finish its run.
  if (reply) return {decode_reply(*reply)};
  HelperFailure& failure = reply.error();
  if (failure.kind == HelperFailure::Kind::kCancelled) return {fail(""), PdfStop::kCancelled};
  if (failure.hit_limit()) return {fail(limit_text(failure.kind, limits)), PdfStop::kLimit};
  // What remains is either a fault of the helper, reported with the fixed text, or a failure to
  // read the document, whose own message is passed on.
  return {fail(failure.helper_fault() ? panicked() : std::move(failure.read_error))};
}

}  // namespace ferrow::extract
