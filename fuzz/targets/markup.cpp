// The text of an HTML or XML file, as read_text hands it over (valid UTF-8),
// and of raw bytes.
#include "extract/markup.h"
#include "support.h"
#include "util/unicode.h"

namespace {

void check_stripped(const std::string& out) {
  FUZZ_CHECK(ferrow::extract::collapse_ws(out) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw = ferrow::fuzz::as_text(data, size);
  check_stripped(ferrow::extract::strip_markup(raw));

  std::string text = ferrow::unicode::lossy_utf8(raw);
  std::string out = ferrow::extract::strip_markup(text);
  check_stripped(out);
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(out));
  return 0;
}
