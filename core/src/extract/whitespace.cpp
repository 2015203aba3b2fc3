// collapse_ws stands alone, without the Unicode tables, so that the PDF helper
// process can build it in too.
#include "extract/markup.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ferrow::extract {
namespace {

// Byte length of the White_Space character encoded at s[i], or 0. Matches
// whole UTF-8 sequences only, so a continuation byte never starts a match.
size_t white_space_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
  const uint8_t b0 = b(0);
  if (b0 < 0x80) return b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D) ? 1 : 0;
  switch (b0) {
    case 0xC2:  // U+0085, U+00A0
      return b(1) == 0x85 || b(1) == 0xA0 ? 2 : 0;
    case 0xE1:  // U+1680
      return b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
    case 0xE2:
      if (b(1) == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
        const uint8_t b2 = b(2);
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
      }
      return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:  // U+3000
      return b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

// Whether a White_Space character can start at a byte of this value: the
// ASCII white space and the lead bytes C2, E1, E2 and E3. Every other byte
// continues a run without a closer look.
bool may_start_white_space(uint8_t b) {
  static constexpr auto kTable = [] {
    std::array<bool, 256> t{};
    for (uint8_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xC2, 0xE1, 0xE2, 0xE3}) t[c] = true;
    return t;
  }();
  return kTable[b];
}

}  // namespace

std::string collapse_ws(std::string_view text) {
  std::string out;
  // Never longer than the input: each run of white space becomes at most one space.
  out.resize_and_overwrite(text.size(), [text](char* buf, size_t) {
    size_t n = 0;
    bool gap = false;  // white space seen since the last character, with one before it
    size_t i = 0;
    while (i < text.size()) {
      const auto b = static_cast<uint8_t>(text[i]);
      if (may_start_white_space(b)) {
        // Every ASCII byte that may start white space is white space.
        if (size_t w = b < 0x80 ? 1 : white_space_at(text, i)) {
          gap = n > 0;
          i += w;
          continue;
        }
      }
      if (gap) buf[n++] = ' ';
      gap = false;
      buf[n++] = text[i++];
    }
    return n;
  });
  return out;
}

}  // namespace ferrow::extract
