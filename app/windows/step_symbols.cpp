/*
 * Builds each symbol as one QPainterPath in a 24-unit box and wraps it in an icon that fills it.
 * stepSymbol picks the path through shape once, when the icon is made, and the paint callback
 * keeps its own copy, so painting only has to scale and fill.
 */
#include "app/windows/step_symbols.h"

#include <QPainterPath>

#include <algorithm>

#include "app/shell/brand.h"
#include "app/shell/painted_icon.h"

namespace ferrow::app {
namespace {

constexpr qreal kBox = 24;  // every symbol is drawn in a 24 × 24 box

QPainterPath rect(qreal x, qreal y, qreal w, qreal h) {
  QPainterPath path;
  path.addRect(x, y, w, h);
  return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r) {
  QPainterPath path;
  path.addEllipse(QPointF(cx, cy), r, r);
  return path;
}

QPainterPath keyboard() {
  QPainterPath outer, inner;
  outer.addRoundedRect(1, 5, 22, 14, 2.5, 2.5);
  inner.addRoundedRect(2.6, 6.6, 18.8, 10.8, 1.2, 1.2);
  QPainterPath path = outer.subtracted(inner);
  for (int i = 0; i < 5; ++i) path = path.united(rect(4.2 + 3.4 * i, 8.2, 2, 2));
  // Starts half a 3.4 step further in than the row above, 5.9 against 4.2, so these keys sit
  // between those; both rows stay centred on x = 12.
  for (int i = 0; i < 4; ++i) path = path.united(rect(5.9 + 3.4 * i, 11.2, 2, 2));
  return path.united(rect(7, 14.4, 10, 1.6));
}

QPainterPath folder() {
  QPainterPath path;
  path.moveTo(2, 5);
  path.lineTo(9, 5);
  path.lineTo(11, 7.5);
  path.lineTo(22, 7.5);
  path.lineTo(22, 19);
  path.lineTo(2, 19);
  path.closeSubpath();
  return path;
}

QPainterPath sliders() {
  QPainterPath path;
  const qreal knobs[] = {8, 15, 6};
  for (int i = 0; i < 3; ++i) {
    const qreal y = 6 + 6 * i;
    path = path.united(rect(2, y - 0.8, 20, 1.6)).united(circle(knobs[i], y, 2.6));
  }
  return path;
}

QPainterPath clock() {
  QPainterPath path = circle(12, 12, 9.5).subtracted(circle(12, 12, 7.7));
  // The hands overlap around the centre; united merges them, where adding both to one path would
  // leave a hole under the odd-even fill.
  path = path.united(rect(11.1, 6.5, 1.8, 6.4)).united(rect(11.1, 11.1, 4.8, 1.8));
  QPainterPath arrow;  // turning back, at the left of the ring
  arrow.moveTo(0.5, 9);
  arrow.lineTo(6, 9);
  arrow.lineTo(3.25, 5);
  arrow.closeSubpath();
  return path.subtracted(rect(1, 9, 3.5, 3)).united(arrow);
}

QPainterPath shape(StepSymbol symbol) {
  switch (symbol) {
    case StepSymbol::kKeyboard: return keyboard();
    case StepSymbol::kFolder: return folder();
    case StepSymbol::kSliders: return sliders();
    case StepSymbol::kClock: return clock();
  }
  // Reached only by a value outside the enumerators; the empty path then fills nothing.
  return {};
}

}  // namespace

QIcon stepSymbol(StepSymbol symbol) {
  return paintedIcon([path = shape(symbol)](QPainter& painter, const QRectF& target) {
    const qreal scale = std::min(target.width(), target.height()) / kBox;
    // Centres the scaled box: a 48 × 32 target gives scale 32 / 24 and an offset of (8, 0).
    // Translating comes first so that the offset stays in target units.
    painter.translate(target.center() - QPointF(kBox, kBox) * scale / 2);
    painter.scale(scale, scale);
    painter.fillPath(path, Brand::gradient());  // spans the symbol's bounds
  });
}

}  // namespace ferrow::app
