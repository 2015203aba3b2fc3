// Stored text as read back from the index: any bytes as a raw deflate
// stream, and the round trip of any text.
#include "excerpt.h"
#include "support.h"
#include "util/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = ferrow::fuzz::as_text(data, size);
  if (auto text = ferrow::excerpt::decompress(bytes)) {
    FUZZ_CHECK(text->size() <= ferrow::excerpt::kMaxTextBytes);
    FUZZ_CHECK(ferrow::unicode::is_valid_utf8(*text));
  }
  std::string text = ferrow::unicode::lossy_utf8(bytes);
  auto back = ferrow::excerpt::decompress(ferrow::excerpt::compress(text));
  FUZZ_CHECK(back && *back == text);
  return 0;
}
