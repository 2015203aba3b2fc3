// ferrow-pdf-page MAX_EDGE_PX MAX_IMAGE_BYTES
//
// Reads one PDF document from standard input to its end and answers on
// standard output with its first page drawn, or why it cannot, in the form
// of app/launcher/pdf_page_protocol.h. The preview sets this process's
// limits and kills it when it overruns them; a crash here is reported there.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/launcher/pdf_page_protocol.h"
#include "extract/helper_stdio.h"

namespace {

using ferrow::extract::helper_stdio::read_input;
using ferrow::extract::helper_stdio::reply;
using ferrow::extract::helper_stdio::write_all;
namespace protocol = ferrow::app::pdf_page_protocol;

void append_u32le(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Resolution at which the page's longer side is max_edge_px, and its
// pixels fit max_bytes.
double fitting_dpi(const poppler::rectf& points, double max_edge_px, double max_bytes) {
  const double w_in = std::max(points.width(), 1.0) / 72.0;
  const double h_in = std::max(points.height(), 1.0) / 72.0;
  double dpi = max_edge_px / std::max(w_in, h_in);
  const double bytes = w_in * dpi * h_in * dpi * 4.0;
  if (bytes > max_bytes) dpi *= std::sqrt(max_bytes / bytes) * 0.99;
  return std::max(dpi, 1.0);
}

int render_first_page(const poppler::document& doc, double max_edge_px, uint64_t max_image_bytes) {
  if (doc.pages() < 1) return reply(protocol::kError, "the document has no pages");
  const std::unique_ptr<poppler::page> page(doc.create_page(0));
  if (!page) return reply(protocol::kError, "the first page could not be read");
  const double dpi = fitting_dpi(page->page_rect(), max_edge_px, static_cast<double>(max_image_bytes));
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(poppler::image::format_argb32);
  const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
  if (!image.is_valid() || image.format() != poppler::image::format_argb32) {
    return reply(protocol::kError, "the first page could not be drawn");
  }
  const auto width = static_cast<uint64_t>(image.width());
  const auto height = static_cast<uint64_t>(image.height());
  if (width * height * 4 > max_image_bytes) return reply(protocol::kError, "the page is too large");
  std::string out;
  out.reserve(protocol::kHeaderBytes + width * height * 4);
  out.push_back(protocol::kImage);
  append_u32le(out, static_cast<uint32_t>(width));
  append_u32le(out, static_cast<uint32_t>(height));
  const char* rows = image.const_data();
  for (uint64_t y = 0; y < height; ++y) out.append(rows + y * image.bytes_per_row(), width * 4);
  return write_all(STDOUT_FILENO, out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the process that started it, whichever way that one ends, so
  // that no renderer outlives it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 3) return 2;
  const double max_edge_px = std::max(1.0, std::strtod(argv[1], nullptr));
  const uint64_t max_image_bytes = std::strtoull(argv[2], nullptr, 10);

  std::string data;
  if (!read_input(data)) return reply(protocol::kError, std::strerror(errno));
  if (data.size() > INT_MAX) return reply(protocol::kError, "the document is larger than 2 GiB");
  poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
  const std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc) return reply(protocol::kError, "the document could not be read");
  if (doc->is_locked()) return reply(protocol::kError, "the document is encrypted");
  return render_first_page(*doc, max_edge_px, max_image_bytes);
}
