/*
 * Classifies characters, lower-cases text and converts between scalar values, UTF-8 and UTF-16,
 * with ASCII decided by plain comparisons and the rest by ICU property lookups. Decoding comes in
 * two strengths: next_char trusts its input, while is_valid_utf8, next_char_lossy and lossy_utf8
 * first measure each sequence with valid_sequence. Bytes from outside therefore go through the
 * checking functions before the trusting ones see them. The functions keep no state between calls.
 */
#include "util/unicode.h"

#include <cstring>

#include <unicode/uchar.h>

namespace ferrow::unicode {

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61), while '@' gives
  // 0x60 and '[' gives 0x7B, both just outside the range.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // Goes by general category, so letter-like numerals and fractions count as well as decimal
  // digits.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

// Narrower than is_alphabetic || is_numeric in one respect: combining marks, some of which have
// the Alphabetic property, are not accepted. Private-use characters are accepted.
bool is_token_char(char32_t c) {
  if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9');
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_CO_MASK)) != 0;
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// Returns the number of bytes written; buf needs room for four. The result can be longer than the
// input: U+0130 takes two bytes and becomes three.
size_t encode_lower(char32_t c, char* buf) {
  if (c < 0x80) {
    buf[0] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return 1;
  }
  // The full mapping equals the simple one for every character except U+0130,
  // the only unconditional multi-character lower-case mapping.
  if (c == 0x130) {
    buf[0] = 'i';
    buf[1] = '\xCC';
    buf[2] = '\x87';
    return 3;
  }
  // u_tolower maps one character to one character, without context or locale, which is why U+0130
  // has to be handled before this point.
  return encode_utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), buf);
}

void append_lower(char32_t c, std::string& out) {
  char buf[4];
  out.append(buf, encode_lower(c, buf));
}

std::string to_lower(std::string_view s) {
  std::string out;
  // Only a starting capacity, since lower-casing can lengthen the text.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
      continue;
    }
    append_lower(next_char(s, i), out);
  }
  return out;
}

// Bytes outside 'A' to 'Z' stay as they are, so the length and all byte offsets are preserved,
// even for text that is not valid UTF-8.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return out;
}

// buf needs room for four bytes. c must be a scalar value: a surrogate would come out as three
// bytes that is_valid_utf8 rejects.
size_t encode_utf8(char32_t c, char* buf) {
  if (c < 0x80) {
    buf[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    buf[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  buf[0] = static_cast<char>(0xF0 | (c >> 18));
  buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  buf[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append_utf8(char32_t c, std::string& out) {
  char buf[4];
  out.append(buf, encode_utf8(c, buf));
}

// Needs i < s.size(), i at the start of a character, and valid UTF-8, because continuation bytes
// are read without a check. Leaves i at the next character. For example E2 82 AC gives 0x2000 |
// 0x80 | 0x2C = U+20AC and moves i by three.
char32_t next_char(std::string_view s, size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  auto cont = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  char32_t c;
  if (b0 < 0xE0) {
    c = (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
    i += 2;
  } else if (b0 < 0xF0) {
    c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    i += 3;
  } else {
    c = (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    i += 4;
  }
  return c;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters when s
// is valid UTF-8.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (char ch : s) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  }
  return n;
}

namespace {

// Length of the valid sequence starting at i, or 0 with *bad set to the length
// of the maximal ill-formed subpart (at least 1) to replace with one U+FFFD.
size_t valid_sequence(std::string_view s, size_t i, size_t* bad) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = at(i);
  if (b0 < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // The narrowed second byte excludes overlong forms after E0 and F0, surrogates after ED, and
    // values above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    // Text that ends early counts as one bad piece: E2 82 at the end gives *bad = 2, hence a
    // single U+FFFD.
    if (i + k >= s.size()) {
      *bad = k;
      return 0;
    }
    unsigned char b = at(i + k);
    bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    // The offending byte is not part of the bad piece and is examined again as a possible start:
    // in E2 41 only E2 is replaced and 'A' survives.
    if (!ok) {
      *bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Stored texts are mostly ASCII: eight bytes at a time while they are.
    if (i + 8 <= s.size()) {
      uint64_t eight;
      // Copying avoids an unaligned read. The mask tests the top bit of each byte, so byte order
      // does not matter.
      std::memcpy(&eight, s.data() + i, 8);
      if ((eight & 0x8080808080808080) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad = 0;
    size_t len = valid_sequence(s, i, &bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Needs i < s.size(). Always moves i forward by at least one byte, so a loop over malformed text
// ends.
char32_t next_char_lossy(std::string_view s, size_t& i) {
  size_t bad = 0;
  if (valid_sequence(s, i, &bad) > 0) return next_char(s, i);
  i += bad;
  return kReplacement;
}

std::string lossy_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    size_t bad = 0;
    size_t len = valid_sequence(s, i, &bad);
    if (len > 0) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      append_utf8(kReplacement, out);
      i += bad;
    }
  }
  return out;
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  // An odd last byte is ignored.
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t k) -> char32_t {
    auto a = static_cast<unsigned char>(bytes[2 * k]);
    auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return big_endian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
  };
  std::string out;
  out.reserve(units * 2);
  for (size_t k = 0; k < units; ++k) {
    char32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < units) {
        char32_t v = unit(k + 1);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
          // The extra ++k skips the second half.
          append_utf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), out);
          ++k;
          continue;
        }
      }
      // A high surrogate without its partner is replaced alone; the unit after it is still
      // converted in the next round.
      append_utf8(kReplacement, out);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(kReplacement, out);
    } else {
      append_utf8(u, out);
    }
  }
  return out;
}

// The longest cut of at most max_bytes that does not split a character, for valid UTF-8. With 61
// C3 A9 and max_bytes 2, s[2] is a continuation byte, so the cut moves back to 1.
size_t floor_char_boundary(std::string_view s, size_t max_bytes) {
  if (max_bytes >= s.size()) return s.size();
  size_t i = max_bytes;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace ferrow::unicode
