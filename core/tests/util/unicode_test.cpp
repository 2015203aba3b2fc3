/*
 * Pins down the Unicode helpers and the operating system's error texts with fixed inputs and
 * expected results. Most cases sit at the edges: malformed sequences, unpaired surrogates, offsets
 * inside a character, and mappings that change a string's length.
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

#include "platform/os_error.h"

namespace ferrow::unicode {
namespace {

TEST(Unicode, Properties) {
  for (char32_t c : {U'\t', U'\n', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
  // The last three are invisible or look like spaces, but do not have Unicode's White_Space
  // property.
  for (char32_t c : {U'a', U'_', U'\u200B', U'\uFEFF', U'\u180E'}) EXPECT_FALSE(is_white_space(c));
  EXPECT_TRUE(is_alphabetic(U'é'));
  EXPECT_TRUE(is_alphabetic(U'ж'));
  EXPECT_TRUE(is_alphabetic(U'中'));
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_TRUE(is_numeric(U'٣'));   // Nd
  EXPECT_TRUE(is_numeric(U'Ⅻ'));  // Nl
  EXPECT_TRUE(is_numeric(U'½'));  // No
  EXPECT_FALSE(is_numeric(U'a'));
  EXPECT_TRUE(is_lowercase(U'ß'));
  EXPECT_TRUE(is_uppercase(U'Ä'));
  EXPECT_FALSE(is_uppercase(U'ä'));
}

TEST(Unicode, LowerCaseIsPerCharacterFullMapping) {
  EXPECT_EQ(to_lower("ÀÉÎ Straße"), "àéî straße");
  // A sigma at the end of a word would be ς if context counted; each character is mapped by
  // itself.
  EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδοσ");  // no final sigma
  // One character becomes two, so the result can be longer than the input: here 3 bytes from 2.
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");
  EXPECT_EQ(ascii_lower("ÀB.TXT"), "Àb.txt");
}

TEST(Unicode, LossyUtf8ReplacesEachMaximalIllFormedSubsequence) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\xFFb" would
  // be read as one escape.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a\xFF" "b", "a\uFFFD" "b"},
      {"\xE2\x82", "\uFFFD"},                     // truncated sequence: one replacement
      {"\xE2\x82" "x", "\uFFFD" "x"},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},     // surrogate: each byte
      {"\xC0\xAF", "\uFFFD\uFFFD"},               // overlong
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      // Around and across the runs of eight ASCII bytes read at once.
      {"12345678\xFF", "12345678\uFFFD"},
      {"1234567\xE2\x82\xAC" "12345678", "1234567\u20AC" "12345678"},
      {"123456789abcdef\xE2\x82", "123456789abcdef\uFFFD"},
      {"\xC3\xA9" "12345678" "\xC3", "\u00E9" "12345678" "\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
    // Text is valid exactly when nothing had to be replaced, so comparing in with out gives the
    // expected answer.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    std::string stepped;  // next_char_lossy decodes the same characters in place
    // The call advances i itself; the loop relies on it moving forward even on malformed bytes.
    for (size_t i = 0; i < c.in.size();) append_utf8(next_char_lossy(c.in, i), stepped);
    EXPECT_EQ(stepped, c.out) << c.in;
  }
}

TEST(Unicode, Utf16) {
  // The lengths are explicit because the text holds zero bytes. The flag is false for
  // little-endian and true for big-endian.
  EXPECT_EQ(utf16_to_utf8(std::string("h\0i\0", 4), false), "hi");
  EXPECT_EQ(utf16_to_utf8(std::string("\0h\0i", 4), true), "hi");
  EXPECT_EQ(utf16_to_utf8(std::string("h\0i", 3), false), "h");  // odd byte ignored
  // "=" is 0x3D, so the units are D83D and DE00: 0x10000 + 0xF400 + 0x200 is U+1F600.
  EXPECT_EQ(utf16_to_utf8(std::string("=\xD8\0\xDE", 4), false), "\U0001F600");
  EXPECT_EQ(utf16_to_utf8(std::string("=\xD8x\0", 4), false), "\uFFFDx");  // lone high surrogate
  EXPECT_EQ(utf16_to_utf8(std::string("\0\xDE", 2), false), "\uFFFD");     // lone low surrogate
}

TEST(Unicode, CharBoundariesAndCounts) {
  std::string s = "ab\U0001F600c";  // 4-byte character at byte 2
  EXPECT_EQ(floor_char_boundary(s, 100), s.size());
  EXPECT_EQ(floor_char_boundary(s, 2), 2u);
  // Byte 5 lies inside the character that starts at 2, so the result steps back to 2; byte 6 is
  // already a boundary.
  EXPECT_EQ(floor_char_boundary(s, 5), 2u);
  EXPECT_EQ(floor_char_boundary(s, 6), 6u);
  EXPECT_EQ(char_count(s), 4u);
  size_t i = 2;
  EXPECT_EQ(next_char(s, i), U'\U0001F600');
  EXPECT_EQ(i, 6u);
}

// The words are the C library's for ENOENT and EACCES, so the test depends on its wording.
TEST(OsError, TextEndsWithTheNumber) {
  EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace ferrow::unicode
