// Excerpt markers read into runs, and the runs styled for a row.
#include "app/launcher/excerpt_highlighter.h"

#include <gtest/gtest.h>

#include <QTextCharFormat>

namespace ferrow::app {
namespace {

using ExcerptHighlighter::Segment;

// Builds an expected run; the flag is false for text outside the markers and true for text to
// highlight.
Segment plain(const char16_t* text) { return {QString::fromUtf16(text), false}; }
Segment marked(const char16_t* text) { return {QString::fromUtf16(text), true}; }

TEST(ExcerptHighlighterTest, Segments) {
  struct Case {
    const char16_t* excerpt;
    std::vector<Segment> want;
  };
  // Newline, tab and carriage return each become one space, so a double newline gives two, and
  // existing double spaces stay. Markers are dropped, empty runs are left out, and an unclosed
  // marker highlights to the end. The bell character passes through unchanged.
  const Case cases[] = {
      {u"a\u0002b\u0003c", {plain(u"a"), marked(u"b"), plain(u"c")}},
      {u"no markers", {plain(u"no markers")}},
      {u"", {}},
      {u"line\nbreak\ttab\rcr", {plain(u"line break tab cr")}},
      {u"two\n\nbreaks  and  spaces", {plain(u"two  breaks  and  spaces")}},
      {u"open \u0002to the end", {plain(u"open "), marked(u"to the end")}},
      {u"\u0003after a lone close", {plain(u"after a lone close")}},
      {u"\u0002one\u0003 \u0002two\u0003", {marked(u"one"), plain(u" "), marked(u"two")}},
      {u"\u0002a\u0002b\u0003\u0003c", {marked(u"a"), marked(u"b"), plain(u"c")}},  // markers only split
      {u"\u0002\u0003\u0002\u0003", {}},
      {u"bell\u0007stays", {plain(u"bell\u0007stays")}},
      {u"\U0001F600\u0002x\u0003", {plain(u"\U0001F600"), marked(u"x")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExcerptHighlighter::segments(QString::fromUtf16(c.excerpt)), c.want)
        << QString::fromUtf16(c.excerpt).toStdString();
  }
}

TEST(ExcerptHighlighterTest, HighlightedRunsAloneCarryAFormat) {
  const QColor yellow = QColor::fromRgbF(1, 1, 0, 0.4f);
  // Tags in the excerpt stay literal text, since the styling travels as ranges beside it.
  const auto styled = ExcerptHighlighter::attributed(QStringLiteral("see \u0002<b>x</b>\u0003 and \u0002y\u0003"), yellow);
  EXPECT_EQ(styled.text, QStringLiteral("see <b>x</b> and y"));
  // Offsets count characters with the markers gone: the opening word and its space take 4, the
  // tagged x takes 8 and the joining word with its two spaces takes 5, so y starts at 4 + 8 + 5 =
  // 17.
  ASSERT_EQ(styled.formats.size(), 2);
  EXPECT_EQ(styled.formats[0].start, 4);
  EXPECT_EQ(styled.formats[0].length, 8);
  EXPECT_EQ(styled.formats[1].start, 17);
  EXPECT_EQ(styled.formats[1].length, 1);
  for (const auto& range : styled.formats) {
    EXPECT_EQ(range.format.fontWeight(), QFont::Bold);
    EXPECT_EQ(range.format.intProperty(QTextFormat::FontPixelSize), 12);
    EXPECT_EQ(range.format.background().color(), yellow);
    EXPECT_FALSE(range.format.hasProperty(QTextFormat::ForegroundBrush));  // the row's colour shows
  }

  const auto empty = ExcerptHighlighter::attributed(QString(), yellow);
  EXPECT_TRUE(empty.text.isEmpty());
  EXPECT_TRUE(empty.formats.isEmpty());
}

}  // namespace
}  // namespace ferrow::app
