// Character references and white-space collapse over any bytes.
#include "extract/markup.h"
#include "support.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = ferrow::fuzz::as_text(data, size);
  const bool valid = ferrow::unicode::is_valid_utf8(text);

  std::string decoded = ferrow::extract::decode_entities(text);
  // No reference is shorter than what it stands for.
  FUZZ_CHECK(decoded.size() <= text.size());
  // Asked only of valid input, since bytes that were already malformed may pass through.
  FUZZ_CHECK(!valid || ferrow::unicode::is_valid_utf8(decoded));
  // Without an ampersand there is no reference to decode, so the text must come back byte for
  // byte.
  if (text.find('&') == std::string_view::npos) FUZZ_CHECK(decoded == text);

  std::string collapsed = ferrow::extract::collapse_ws(text);
  FUZZ_CHECK(collapsed.size() <= text.size());
  FUZZ_CHECK(!collapsed.starts_with(' ') && !collapsed.ends_with(' '));
  FUZZ_CHECK(collapsed.find("  ") == std::string::npos);
  // A second pass must find nothing left to do: "a b" stays "a b".
  FUZZ_CHECK(ferrow::extract::collapse_ws(collapsed) == collapsed);
  FUZZ_CHECK(!valid || ferrow::unicode::is_valid_utf8(collapsed));
  return 0;
}
