/*
 * Paints the icon from one set of coordinates in a fixed 20 by 18 space and maps that space onto
 * the caller's rectangle, so small and large pixmaps share the same numbers.
 */
#include "app/shell/app_icon.h"

#include <QPen>

#include <algorithm>

#include "app/shell/painted_icon.h"

namespace ferrow::app {

QColor appIconColor() { return QColor::fromRgbF(0.09f, 0.78f, 0.74f); }

void paintAppIcon(QPainter& painter, const QRectF& target) {
  // The tighter side decides: a 40 by 40 target gives min(2, 2.22) = 2, leaving 2 units free above
  // and below.
  const qreal scale =
      std::min(target.width() / kAppIconDrawingSize.width(), target.height() / kAppIconDrawingSize.height());
  if (!(scale > 0)) return;
  const QColor color = appIconColor();

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The drawing's coordinates have their origin at the bottom left, y upward.
  painter.translate(target.center());
  painter.scale(scale, -scale);
  // Acts first on a point, since the painter applies the latest transform first: the drawing's
  // centre (10, 9) moves to the origin, so scaling and flipping leave it in the middle.
  painter.translate(-kAppIconDrawingSize.width() / 2, -kAppIconDrawingSize.height() / 2);

  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1.7));
  painter.drawEllipse(QRectF(1.5, 5.2, 11.5, 11.5));  // ring

  painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(11.4, 6.8), QPointF(17.2, 1.2));  // handle

  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  for (const qreal x : {4.3, 6.8, 9.3}) painter.drawRoundedRect(QRectF(x, 8.1, 1.5, 5.6), 0.7, 0.7);  // bars
  painter.restore();
}

QIcon appIcon() { return paintedIcon(paintAppIcon); }

}  // namespace ferrow::app
