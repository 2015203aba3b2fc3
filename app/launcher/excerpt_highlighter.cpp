/*
 * Cuts an excerpt into plain and highlighted runs in one pass, then joins them again without the
 * markers while noting where the highlighted ones lie.
 */
#include "app/launcher/excerpt_highlighter.h"

#include <QFont>
#include <utility>
#include <QTextCharFormat>

namespace ferrow::app::ExcerptHighlighter {

std::vector<Segment> segments(const QString& text) {
  std::vector<Segment> out;
  QString run;
  bool on = false;
  // Stores the run with the state it was gathered under, so it must be called before on changes.
  // Empty runs are dropped.
  auto flush = [&] {
    if (!run.isEmpty()) out.push_back({std::exchange(run, QString()), on});
  };
  // The markers and the replaced controls are all in the BMP, so code units
  // suffice; surrogate pairs pass through whole.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case 0x0002:
        flush();
        on = true;
        break;
      case 0x0003:
        flush();
        on = false;
        break;
      case u'\t':
      case u'\n':
      case u'\r':
        run += u' ';
        break;
      default:
        run += c;
    }
  }
  // Stores the tail; a marker left open highlights up to the end.
  flush();
  return out;
}

Styled attributed(const QString& text, const QColor& highlight_background) {
  Styled styled;
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setProperty(QTextFormat::FontPixelSize, kHighlightFontPx);
  bold.setBackground(highlight_background);
  for (const Segment& s : segments(text)) {
    // The start is the length before appending: plain "a" then marked "bc" gives start 1, length
    // 2.
    if (s.highlighted) styled.formats.append({static_cast<int>(styled.text.size()), static_cast<int>(s.text.size()), bold});
    styled.text += s.text;
  }
  return styled;
}

}  // namespace ferrow::app::ExcerptHighlighter
