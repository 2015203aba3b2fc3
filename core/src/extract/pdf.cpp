#include "extract/pdf.h"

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

}  // namespace

std::string default_pdf_helper_path() {
#ifdef FERROW_PDF_HELPER_BUILD_PATH
  return helper_beside_executable(kHelperName, FERROW_PDF_HELPER_BUILD_PATH);
#else
  return helper_beside_executable(kHelperName, "");
#endif
}

HandlerResult pdf_text(const std::string& path, const platform::FileStatus* tested,
                       const PdfHelper& helper) {
  auto file = open_tested(path, tested);
  if (!file) return fail(std::move(file.error()));
  if (!*file) return std::nullopt;
  const auto send_bytes = static_cast<uint64_t>(tested != nullptr ? tested->size_bytes : (*file)->size_bytes);
  const std::vector<std::string> argv = {helper.path.empty() ? default_pdf_helper_path() : helper.path,
                                         std::to_string(kMaxTextBytes)};
  const HelperLimits limits{helper.memory_limit_bytes, helper.cpu_limit_secs, helper.timeout_ms};
  auto reply = run_helper(argv, limits, (*file)->fd.get(), send_bytes, kMaxReplyBytes);
  if (!reply) return fail(reply.error().helper_fault() ? panicked() : std::move(reply.error().read_error));
  return decode_reply(*reply);
}

}  // namespace ferrow::extract
