// Reads the highlight markers of a content excerpt (U+0002 opens, U+0003
// closes a matched word) into runs, and styles them for a row: marked runs
// bold on the row's highlight colour, plain runs untouched so that they take
// the row's own font and colour. Pure functions; any thread.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <vector>

namespace ferrow::app::ExcerptHighlighter {

struct Segment {
  QString text;  // never empty, never holds a marker
  bool highlighted = false;

  bool operator==(const Segment&) const = default;
};

// Splits at the markers; TAB, LF and CR become one space each, nothing else
// changes (other control characters stay, runs of spaces are not collapsed).
std::vector<Segment> segments(const QString& text);

// The excerpt as plain text with one format range per highlighted run.
struct Styled {
  QString text;
  QList<QTextLayout::FormatRange> formats;
};

inline constexpr int kHighlightFontPx = 12;

// Highlighted runs: bold, 12 px, on `highlight_background`; plain runs carry
// no format at all.
Styled attributed(const QString& text, const QColor& highlight_background);

}  // namespace ferrow::app::ExcerptHighlighter
