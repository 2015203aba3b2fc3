// Unicode facts the core relies on, and UTF-8/UTF-16 conversion.
//
// Properties follow the Unicode standard (data from ICU). "White space" is the
// White_Space set: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
//
// Functions taking std::string_view as "valid UTF-8" must be given valid
// UTF-8 (for example the output of lossy_utf8); others accept any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
bool is_lowercase(char32_t c);
// General categories L*, N* and Co: the characters the content index's
// tokenizer keeps in its tokens; every other character separates tokens.
bool is_token_char(char32_t c);
bool is_uppercase(char32_t c);

// Appends the full lower-case mapping of one character, without context rules
// (no final sigma: U+03A3 always becomes U+03C3; U+0130 becomes "i\u0307").
void append_lower(char32_t c, std::string& out);
// Lower-cases every character of valid UTF-8 text, one at a time.
std::string to_lower(std::string_view valid_utf8);
// Lower-cases ASCII letters only; other bytes are copied.
std::string ascii_lower(std::string_view bytes);

// Writes the UTF-8 encoding of a Unicode scalar value to buf (room for 4
// bytes); returns its length.
size_t encode_utf8(char32_t c, char* buf);
// Writes the full lower-case mapping of one character, as append_lower does,
// to buf (room for 4 bytes); returns its length. For outputs that are not
// std::string.
size_t encode_lower(char32_t c, char* buf);
// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(char32_t c, std::string& out);
// Decodes the character at byte i of valid UTF-8 and advances i past it.
char32_t next_char(std::string_view valid_utf8, size_t& i);
// As next_char over any bytes: at an ill-formed sequence gives U+FFFD and
// advances past its maximal subsequence, as lossy_utf8 would replace it.
char32_t next_char_lossy(std::string_view bytes, size_t& i);
// Number of characters (scalar values) in valid UTF-8.
size_t char_count(std::string_view valid_utf8);

bool is_valid_utf8(std::string_view bytes);
// Valid UTF-8 with every maximal ill-formed subsequence replaced by one U+FFFD.
// Returns the input unchanged (one copy) when it is already valid.
std::string lossy_utf8(std::string_view bytes);
// UTF-16 code units to UTF-8; an odd last byte is ignored and every unpaired
// surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian);
// The largest character boundary of valid UTF-8 that is not above max_bytes.
size_t floor_char_boundary(std::string_view valid_utf8, size_t max_bytes);

}  // namespace ferrow::unicode
