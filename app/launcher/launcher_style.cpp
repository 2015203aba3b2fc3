/*
 * Derives a resized, reweighted font or a colour at another opacity, leaving the caller's original
 * unchanged.
 */
#include "app/launcher/launcher_style.h"

namespace ferrow::app {

QFont pixelFont(const QFont& base, int px, QFont::Weight weight) {
  QFont font = base;
  font.setPixelSize(px);
  font.setWeight(weight);
  return font;
}

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace ferrow::app
