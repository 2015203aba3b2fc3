// Text-to-text functions of extraction: the text of HTML/XML and of RTF,
// character references, and white-space normalisation.
//
// Inputs are UTF-8 text and may hold U+0000: every function works on the
// length it is given, never on a terminating NUL. None of them fails; any
// input, malformed markup included, gives a text. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace ferrow::extract {

// The runs of non-white-space characters joined by one U+0020, with nothing
// before the first or after the last. White space is the Unicode White_Space
// set. Bytes that are not UTF-8 are copied as they are.
std::string collapse_ws(std::string_view text);

// Replaces the references lt, gt, amp, quot, apos, nbsp (as U+0020) and
// numeric ones (&#65; &#x41; &#+65;) whose ";" lies at most 11 bytes after
// the "&". Anything else, unknown names included, is copied as text.
std::string decode_entities(std::string_view text);

// The text of an HTML or XML document: tags, comments, script and style
// elements dropped (recognised in any letter case), references decoded, white
// space collapsed. An unterminated tag or comment drops the rest.
std::string strip_markup(std::string_view text);

// The text of an RTF document: braces dropped, control words and symbols
// replaced by a space, escaped \ { } kept as characters, white space
// collapsed. Group contents are kept and escapes are not decoded.
std::string strip_rtf(std::string_view text);

}  // namespace ferrow::extract
