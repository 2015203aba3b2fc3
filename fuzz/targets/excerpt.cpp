// Excerpts of stored text. Input: one byte of window, one byte of flags
// (bit 0: last_is_prefix), then the text and the terms, separated by NUL.
#include "excerpt.h"
#include "support.h"
#include "util/unicode.h"

namespace {

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Marks come in pairs around words, and nothing else is a control character.
void check_excerpt(const std::string& out) {
  FUZZ_CHECK(ferrow::unicode::is_valid_utf8(out));
  bool open = false;
  for (size_t i = 0; i < out.size();) {
    char32_t c = ferrow::unicode::next_char(out, i);
    if (c == 0x02) {
      FUZZ_CHECK(!open);
      open = true;
    } else if (c == 0x03) {
      FUZZ_CHECK(open);
      open = false;
    } else {
      FUZZ_CHECK(!is_control(c));
    }
  }
  FUZZ_CHECK(!open);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t window = data[0];
  const bool last_is_prefix = (data[1] & 1) != 0;
  std::string_view rest = ferrow::fuzz::as_text(data + 2, size - 2);

  auto parts = ferrow::fuzz::fields(rest, 8);
  std::string text = ferrow::unicode::lossy_utf8(parts[0]);
  std::vector<std::string> terms;
  for (size_t k = 1; k < parts.size(); ++k) {
    if (!parts[k].empty()) terms.push_back(ferrow::unicode::lossy_utf8(parts[k]));
  }

  std::string out = ferrow::excerpt::excerpt(text, terms, last_is_prefix, window);
  check_excerpt(out);
  if (terms.empty()) FUZZ_CHECK(out.find('\x02') == std::string::npos);
  for (const std::string& t : terms) FUZZ_CHECK(ferrow::unicode::is_valid_utf8(ferrow::excerpt::fold(t)));
  return 0;
}
