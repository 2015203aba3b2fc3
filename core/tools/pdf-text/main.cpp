// ferrow-pdf-text MAX_TEXT_BYTES
//
// Reads one PDF document from standard input to its end and answers on
// standard output with its text or the library's reason for rejecting it, in
// the form of core/src/extract/pdf_protocol.h. The core sets this process's
// limits and kills it when it overruns them; a crash here is reported there.
// Running out of memory ends it with helper_stdio::kOutOfMemoryStatus.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "extract/helper_stdio.h"
#include "extract/markup.h"
#include "extract/pdf_protocol.h"
#include "platform/os_error.h"

namespace {

using ferrow::extract::helper_stdio::read_input;
using ferrow::extract::helper_stdio::reply;
using ferrow::extract::helper_stdio::write_all;
namespace protocol = ferrow::extract::pdf_protocol;

// Cuts valid UTF-8 to the largest character boundary not above max_bytes.
void cut_at_char_boundary(std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return;
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// Page texts with white space collapsed, joined by one space: the collapse of
// the whole text, gathered page by page so that it stops once there is more
// than max_bytes.
std::string document_text(const poppler::document& doc, size_t max_bytes) {
  std::string text;
  const int pages = doc.pages();
  for (int i = 0; i < pages && text.size() <= max_bytes; ++i) {
    const std::unique_ptr<poppler::page> page(doc.create_page(i));
    if (!page) continue;
    const poppler::byte_array utf8 =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    const std::string collapsed = ferrow::extract::collapse_ws(std::string_view(utf8.data(), utf8.size()));
    if (collapsed.empty()) continue;
    if (!text.empty()) text.push_back(' ');
    text.append(collapsed);
  }
  cut_at_char_boundary(text, max_bytes);
  return text;
}

int read_document(int argc, char** argv) {
  if (argc != 2) return 2;
  const size_t max_text_bytes = std::strtoull(argv[1], nullptr, 10);

  std::string data;
  if (!read_input(data)) return reply(protocol::kIoError, ferrow::platform::os_error_text(errno));
  if (data.size() > INT_MAX) return reply(protocol::kPdfError, "the document is larger than 2 GiB");

  // The library's last complaint becomes the detail of a rejection.
  std::string last_error;
  poppler::set_debug_error_function(
      [](const std::string& message, void* closure) {
        std::string_view m = message;
        if (m.starts_with("error: ")) m.remove_prefix(7);  // the form says it already
        *static_cast<std::string*>(closure) = m;
      },
      &last_error);
  const std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) {
    return reply(protocol::kPdfError, last_error.empty() ? "the document could not be read" : last_error);
  }
  if (doc->is_locked()) return reply(protocol::kPdfError, "the document is encrypted");

  std::string text;
  try {
    text = document_text(*doc, max_text_bytes);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory is a limit reached, not the document's fault
  } catch (const std::exception& e) {
    return reply(protocol::kFormatError, e.what());
  }
  return reply(protocol::kText, text);
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the process that started it, whichever way that one ends, so
  // that no reader outlives it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  try {
    return read_document(argc, argv);
  } catch (const std::bad_alloc&) {
    return ferrow::extract::helper_stdio::kOutOfMemoryStatus;
  }
}
