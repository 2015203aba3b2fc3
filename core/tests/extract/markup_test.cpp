/*
 * Pairs raw input with the exact bytes expected from four text cleaners: white-space collapsing,
 * entity decoding, and the removal of HTML and RTF markup. The strip_markup results also fix the
 * order of its steps: tags go first, then entities are decoded, so an escaped tag survives as
 * text, and the gaps left by tags are collapsed.
 */
#include "extract/markup.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrow::extract {
namespace {

using namespace std::string_literals;

// Both members are std::string so that inputs written with the s suffix keep their embedded NUL
// bytes; a plain C string would end at the first one.
struct Case {
  std::string in, out;
};

TEST(CollapseWs, JoinsRunsWithOneSpace) {
  const Case cases[] = {
      {"  Hello\t\n World  ", "Hello World"},
      {"\u3000\u00A0", ""},
      {"", ""},
      {"a\u0085b\u1680c\u2000d\u200Ae\u2028f\u2029g\u202Fh\u205Fi\u3000j\x0B\x0Ck\rl", "a b c d e f g h i j k l"},
      // Not White_Space: zero-width space, BOM, em dash (shares its lead bytes with U+2000).
      {"a\u200Bb\uFEFFc\u2014d", "a\u200Bb\uFEFFc\u2014d"},
      {"a\0 b\0"s, "a\0 b\0"s},
      {"a\xC2", "a\xC2"},   // a truncated sequence is copied, not read past the end
      {"\xE2\x80 x", "\xE2\x80 x"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_ws(c.in), c.out) << c.in;
}

TEST(DecodeEntities, NamedAndNumericReferences) {
  // A reference that is not recognised costs only its "&", and the scan resumes at the next byte:
  // in "&&amp;" the first "&" is copied and the second still decodes. Numbers may carry one plus
  // sign, but surrogates and values above 0x10FFFF stay as written.
  const Case cases[] = {
      {"Fish &amp; Chips", "Fish & Chips"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"a&nbsp;b", "a b"},
      {"AT&T", "AT&T"},
      {"&;", "&;"},
      {"&copy;", "&copy;"},
      {"&AMP;", "&AMP;"},  // names are case-sensitive
      {"&#65;&#x41;&#X41;&#+65;&#x+41;", "AAAAA"},
      {"&#x;", "&#x;"},
      {"&#;", "&#;"},
      {"&#+;", "&#+;"},
      {"&#++65;", "&#++65;"},
      {"&#-65;", "&#-65;"},
      {"&#6 5;", "&#6 5;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#x10FFFF;", "\U0010FFFF"},
      {"&#x1F600;", "\U0001F600"},
      {"&#0;", "\0"s},
      {"&#000000065;", "A"},              // ";" 11 bytes after the "&"
      {"&#0000000065;", "&#0000000065;"},  // 12 bytes after: not a reference
      {"&&amp;", "&&"},
      {"&amp;amp;", "&amp;"},  // decoded once
      {"tail &amp", "tail &amp"},
      {"a\0&lt;\0"s, "a\0<\0"s},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_entities(c.in), c.out) << c.in;
}

TEST(StripMarkup, TagsCommentsScriptsAndStyles) {
  // Each removed tag leaves a gap, which is why "a<b>c" keeps its words apart. A script element is
  // recognised by the start of its name, so "<scripts>" is dropped up to "</script" as well.
  // Whatever is still open at the end of the input takes the rest of the text with it.
  const Case cases[] = {
      {"a<b>c", "a c"},
      {"<p>Fish &amp; Chips</p>", "Fish & Chips"},
      {"x<!-- y -->z", "x z"},
      {"x<!-->y", "x y"},
      {"x<!--->y", "x y"},
      {"a<SCRIPT>var x = '<b>';</SCRIPT>b", "a b"},
      {"a<Style>p { color: red }</style >b", "a b"},
      {"a<scripts>dropped</script>b", "a b"},
      {"a<script>never closed", "a"},
      {"a<script>x</script never closed", "a"},
      {"a<!-- never closed", "a"},
      {"a<b", "a"},
      {"text<", "text"},
      {"a<br>", "a"},
      {"&lt;p&gt; shown", "<p> shown"},
      {"<html><head><title>T</title></head><body><h1>Head</h1><p>One\n  two</p></body></html>",
       "T Head One two"},
      {"<a href=\"x>y\">link</a>", "y\">link"},  // a ">" inside a quoted attribute ends the tag
      {"a\0<i>b\0</i>"s, "a\0 b\0"s},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_markup(c.in), c.out) << c.in;
}

TEST(StripRtf, ControlWordsGroupsAndEscapes) {
  const Case cases[] = {
      {R"({\rtf1\ansi Hello\par World})", "Hello World"},
      {R"(a\\b \{c\} d)", R"(a\b {c} d)"},
      {R"(caf\'e9)", "caf 'e9"},
      {R"(x\u8364?y)", "x ?y"},
      {R"(\fs-24 big)", "big"},
      {R"(\b bold\b0 plain)", "bold plain"},
      {"{\\fonttbl{\\f0 Helvetica;}}Body", "Helvetica;Body"},  // group contents are kept
      {"end\\", "end"},
      {"a\\\nb", "a b"},
      {"\\par\0x"s, "\0x"s},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_rtf(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ferrow::extract
