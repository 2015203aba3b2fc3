/*
 * Builds small ZIP packages in a temporary folder, runs ooxml() on them and compares the whole
 * text, so that part selection, part order and separators are checked together. The parts that
 * belong to the format are sorted by natural_key, passed through tag_scan and collapse_ws, and
 * each one that yields text adds a line. The first tests take the key and the scanner alone; later
 * ones cover damaged parts and the size limits, where reading ends early but still succeeds.
 */
#include "extract/ooxml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extract/markup.h"
#include "support/package_writer.h"
#include "support/temp_dir.h"

namespace ferrow::extract {
namespace {

using ::testing::ElementsAre;
using testing::find_all;
using testing::kZipCentralHeader;
using testing::put_le32;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_zip;
using testing::ZipMember;

// The text goes in unescaped, so a caller that wants "&" or "<" in it has to write the entity.
std::string word_paragraph(std::string_view text) {
  return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

std::string word_part(std::string_view body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
         std::string(body) + "</w:body></w:document>";
}

// The file name depends on the extension alone, so two calls with the same extension in one test
// share a path. The extension is also passed on separately, and it is this argument that tells
// ooxml() which parts to look for.
Result<std::string> ooxml_of(const TempDir& dir, std::string_view ext, const std::vector<ZipMember>& members,
                             const PackageLimits& limits = {}) {
  std::string path = dir.join("doc." + std::string(ext));
  write_zip(path, members);
  return ooxml(path, ext, limits);
}

// The stem is what precedes the last run of digits, and whatever follows that run is dropped:
// "a1b22c" gives "a1b" and 22. Without digits the whole name is the stem and the number is 0. A
// run too large for 64 bits still ends the stem but counts as 0.
TEST(NaturalKey, SplitsAtTheLastRunOfDigits) {
  struct Case {
    std::string_view name;
    std::string_view stem;
    uint64_t number;
  } cases[] = {
      {"ppt/slides/slide10.xml", "ppt/slides/slide", 10},
      {"word/document.xml", "word/document.xml", 0},
      {"a1b22c", "a1b", 22},
      {"x007", "x", 7},
      {"big18446744073709551615", "big", 18446744073709551615u},
      {"big18446744073709551616", "big", 0},  // beyond 64 bits
      {"", "", 0},
  };
  for (const Case& c : cases) {
    NaturalKey key = natural_key(c.name);
    EXPECT_EQ(key.stem, c.stem) << c.name;
    EXPECT_EQ(key.number, c.number) << c.name;
  }
  // Stems are compared before numbers, so notes come ahead of slides even though 9 is greater than
  // 1.
  EXPECT_LT(natural_key("ppt/notesSlides/notesSlide9.xml"), natural_key("ppt/slides/slide1.xml"));
  EXPECT_LT(natural_key("slide2.xml"), natural_key("slide10.xml"));
  EXPECT_LT(natural_key("word/footer"), natural_key("word/footer1.xml"));  // a prefix stem first
  // With signed chars 0xC3 would be negative and sort ahead of 0x7F.
  EXPECT_LT(natural_key("a/\x7F"), natural_key("a/\xC3\xA9"));             // bytes compare unsigned
}

// An opening t, v or p, with or without a namespace prefix, starts the capture, and the text is
// taken when the next "<" arrives. Text that runs to the end of the input without one is therefore
// lost, as in "dropped at the end", while a lone "<" is enough to save "gathered". After a closing
// tag nothing is captured until another element opens, which is why "after span" is missing.
TEST(TagScan, TakesTextElementsOnly) {
  struct Case {
    std::string_view xml;
    std::string_view text;  // after collapse_ws
  } cases[] = {
      {"<w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>World</w:t></w:r></w:p>", "Hello World"},
      {"<w:p><w:r><w:t>One</w:t></w:r></w:p><w:p><w:r><w:t>Two</w:t></w:r></w:p>", "One Two"},
      {R"(<w:t xml:space="preserve"> spaced </w:t><w:t/>after)", "spaced"},
      {"<text:p>before<text:span>inside</text:span>after span</text:p>", "beforeinside"},
      {"<t>Fish &amp; Chips</t> &amp; outside", "Fish & Chips"},
      {"<t>kept</t><t>dropped at the end", "kept"},
      {"<t>gathered<", "gathered"},
      {"<t>no close <b", "no close"},
      {"<x:si><x:t>a</x:t></x:si><x:si><x:t>b</x:t></x:si>", "a b"},
      {"<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>", "1 2 3"},
      {"<!-- <t>comment</t> --><?xml?><!DOCTYPE t><t>real</t>", "real"},
      {"<><t>x</t>", "x"},
      {"<T>upper</T><tt>two</tt>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_ws(tag_scan(c.xml)), c.text) << c.xml;
  // A closing tag never captures; an opening p both captures and adds a space.
  EXPECT_EQ(tag_scan("</t>x<p>y</p>"), " y ");
}

// Members are stored out of order on purpose. Sorting by stem puts document, footer, footnotes and
// header in that order, and the numbers then put header2 before header10. The empty header3 leaves
// no blank line.
TEST(Ooxml, WordPartsInNaturalOrder) {
  TempDir dir;
  auto text = ooxml_of(dir, "docx",
                       {{"word/header10.xml", word_part(word_paragraph("header ten"))},
                        {"word/footnotes.xml", word_part(word_paragraph("a footnote"))},
                        {"word/header2.xml", word_part(word_paragraph("header two"))},
                        {"word/footer1.xml", word_part(word_paragraph("footer one"))},
                        {"word/styles.xml", word_part(word_paragraph("not read"))},
                        {"word/_rels/document.xml.rels", word_part(word_paragraph("not read"))},
                        {"word/document.xml", word_part(word_paragraph("Body") + word_paragraph("text"))},
                        {"word/header3.xml", word_part("")}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "Body text\nfooter one\na footnote\nheader two\nheader ten\n");
}

TEST(Ooxml, SpreadsheetAndPresentation) {
  TempDir dir;
  // The second string is split over two runs; since t itself adds no space, they join to "Costs".
  std::string shared = R"(<sst><si><t>Revenue</t></si><si><r><t>Cost</t></r><r><t>s</t></r></si></sst>)";
  std::string sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>42.5</v></c></row>)"
                      R"(<row r="2"><c r="A2" t="inlineStr"><is><t>inline</t></is></c></row></sheetData></worksheet>)";
  auto sheets = ooxml_of(dir, "xlsm",
                         {{"xl/worksheets/sheet1.xml", sheet},
                          {"xl/worksheets/_rels/sheet1.xml.rels", "<t>no</t>"},
                          {"xl/sharedStrings.xml", shared}});
  ASSERT_TRUE(sheets) << sheets.error();
  // A shared-string cell yields its index, here 0, not the string it points to; the strings
  // themselves come from their own part, which sorts ahead of the worksheets.
  EXPECT_EQ(*sheets, "Revenue Costs\n0 42.5 inline\n");

  auto slide = [](std::string_view text) { return "<p:sld><a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p></p:sld>"; };
  auto slides = ooxml_of(dir, "pptx",
                         {{"ppt/slides/slide10.xml", slide("ten")},
                          {"ppt/slides/slide2.xml", slide("two")},
                          {"ppt/notesSlides/notesSlide1.xml", slide("notes")},
                          {"ppt/slides/_rels/slide2.xml.rels", slide("rels")},
                          {"ppt/slideLayouts/slideLayout1.xml", slide("layout")}});
  ASSERT_TRUE(slides) << slides.error();
  EXPECT_EQ(*slides, "notes\ntwo\nten\n");
}

// The expected text lacks "lost" because capture ends at the closing span and does not resume
// within the paragraph. The character reference &#x20; has to be decoded for "Second line" to have
// its space.
TEST(Ooxml, OpenDocument) {
  TempDir dir;
  std::string content = R"(<office:document-content><office:body><office:text>)"
                        R"(<text:h text:outline-level="1">Title</text:h>)"
                        R"(<text:p>First <text:span text:style-name="b">bold</text:span> lost</text:p>)"
                        R"(<text:p>Second&#x20;line</text:p></office:text></office:body></office:document-content>)";
  for (const char* ext : {"odt", "ods", "odp"}) {
    auto text = ooxml_of(dir, ext, {{"styles.xml", "<text:p>style</text:p>"}, {"content.xml", content}});
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Title First bold Second line\n") << ext;
  }
}

// Parts that are missing, oversized, damaged or not UTF-8 leave no trace and
// keep nothing else from being read.
TEST(Ooxml, BadPartsAreSkipped) {
  TempDir dir;
  std::string path = dir.join("bad.docx");
  write_zip(path, {{"word/document.xml", word_part(word_paragraph("body"))},
                   {"word/footer1.xml", word_part(word_paragraph("huge"))},
                   {"word/footer2.xml", word_part(word_paragraph("crc-marker")), false},
                   {"word/footer3.xml", word_part(word_paragraph("bad \xFF utf8"))},
                   {"word/header1.xml", word_part(word_paragraph("header"))}});
  std::string bytes = read_file(path);
  // Header 1 belongs to footer1, counting from 0, and offset 24 of a central header holds the
  // uncompressed size. Declaring one byte more than 64 MiB makes the part oversized without having
  // to write that much data.
  put_le32(bytes, find_all(bytes, kZipCentralHeader).at(1) + 24, (64u << 20) + 1);
  // This member is stored uncompressed, so its text can be found in the archive bytes. Changing
  // one letter keeps the sizes right but no longer matches the recorded CRC.
  bytes.at(find_all(bytes, "crc-marker").at(0)) = 'C';
  write_file(path, bytes);
  auto text = ooxml(path, "docx");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "body\nheader\n");

  // A valid package with none of the wanted parts is a success with empty text, not an error.
  auto none = ooxml_of(dir, "docx", {{"word/styles.xml", "<w:t>x</w:t>"}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "");
}

TEST(Ooxml, StopsReadingPartsPastOneMebibyte) {
  TempDir dir;
  // One part gives 614,400 bytes, below 1,048,576, so the second is still read; together they pass
  // the mark and the third is not.
  std::string big(600 * 1024, 'w');
  auto text = ooxml_of(dir, "pptx",
                       {{"ppt/slides/slide1.xml", "<a:t>" + big + "</a:t>"},
                        {"ppt/slides/slide2.xml", "<a:t>" + big + "</a:t>"},
                        {"ppt/slides/slide3.xml", "<a:t>never</a:t>"}});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, big + "\n" + big + "\n");  // the crossing part stays whole
}

TEST(Ooxml, TotalInflatedIsBounded) {
  TempDir dir;
  std::string part = word_part(word_paragraph("part"));
  PackageLimits limits;
  // The limit counts inflated XML, markup included, not the text taken from it. Two equal parts
  // use it up exactly, so the third is left out.
  limits.total_bytes = 2 * part.size();
  auto text = ooxml_of(dir, "docx",
                       {{"word/document.xml", part}, {"word/footer1.xml", part}, {"word/header1.xml", part}}, limits);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "part\npart\n");
}

// Failing to open the package at all is an error, unlike a bad part inside it.
TEST(Ooxml, Failures) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.write("letter.docx", "Dear reader, this is not a package."), "invalid Zip archive: Not a zip archive"},
      {dir.join("missing.odt"), "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    auto text = ooxml(c.path, "docx");
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace ferrow::extract
