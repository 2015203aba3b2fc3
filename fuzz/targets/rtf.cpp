// The text of an RTF file, as read_text hands it over (valid UTF-8), and of
// raw bytes.
#include "extract/markup.h"
#include "support.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw = ferrow::fuzz::as_text(data, size);
  std::string from_raw = ferrow::extract::strip_rtf(raw);
  FUZZ_CHECK(from_raw.size() <= raw.size());

  std::string text = ferrow::unicode::lossy_utf8(raw);
  std::string out = ferrow::extract::strip_rtf(text);
  FUZZ_CHECK(ferrow::extract::collapse_ws(out) == out);
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(out));
  return 0;
}
