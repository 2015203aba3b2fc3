/*
 * Wraps a drawing function in a QIconEngine, so each requested size is drawn afresh instead of
 * scaled from a stored picture. A pixmap request fills a transparent image through paint(), the
 * same route that direct painting takes. Mode and state are ignored, so the engine draws a
 * disabled icon like a normal one.
 */
#include "app/shell/painted_icon.h"

#include <QIconEngine>
#include <QImage>
#include <QPixmap>

namespace ferrow::app {
namespace {

class PaintedIconEngine final : public QIconEngine {
 public:
  explicit PaintedIconEngine(IconPainter paint) : paint_(std::move(paint)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paint_(*painter, rect);
    painter->restore();
  }

  // QIcon asks for size × device pixel ratio and sets the ratio itself.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is moved out, as an image must not be
      // given away while it is being painted on.
      QPainter painter(&image);
      paint(&painter, QRect(QPoint(), size), mode, state);
    }
    return QPixmap::fromImage(std::move(image));
  }

  QIconEngine* clone() const override { return new PaintedIconEngine(paint_); }
  QString key() const override { return QStringLiteral("ferrow-painted"); }

 private:
  IconPainter paint_;
};

}  // namespace

QIcon paintedIcon(IconPainter paint) {
  return QIcon(new PaintedIconEngine(std::move(paint)));  // QIcon owns the engine
}

}  // namespace ferrow::app
