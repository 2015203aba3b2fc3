#include "app/shell/brand.h"

#include <QEvent>
#include <QWidget>

namespace ferrow::app {
namespace {

// Relative luminance with Rec. 709 weights, in integers so that "equally
// light" is exact.
int luma(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 2126 * rgb.red() + 7152 * rgb.green() + 722 * rgb.blue();
}

QColor fromRgb24(uint32_t rgb) { return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Lives as a child of the widget it watches, so it ends with it.
class PaletteFollower final : public QObject {
 public:
  PaletteFollower(QWidget& widget, std::function<void(const QPalette&)> apply)
      : QObject(&widget), widget_(widget), apply_(std::move(apply)) {
    widget.installEventFilter(this);
    apply_(widget.palette());
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &widget_ && event->type() == QEvent::PaletteChange) apply_(widget_.palette());
    return false;
  }

 private:
  QWidget& widget_;
  std::function<void(const QPalette&)> apply_;
};

}  // namespace

std::optional<Appearance> appearanceOf(const QPalette& palette) {
  const int window = luma(palette.color(QPalette::Window));
  const int text = luma(palette.color(QPalette::WindowText));
  if (window < text) return Appearance::kDark;
  if (window > text) return Appearance::kLight;
  return std::nullopt;
}

QColor DynamicColor::light() const { return fromRgb24(light_); }
QColor DynamicColor::dark() const { return fromRgb24(dark_); }

QColor DynamicColor::resolve(std::optional<Appearance> appearance) const {
  return appearance == Appearance::kDark ? dark() : light();
}

namespace Brand {

QColor hi() { return QColor::fromRgbF(0.133f, 0.804f, 0.761f); }
QColor lo() { return QColor::fromRgbF(0.024f, 0.498f, 0.525f); }

QLinearGradient gradient(Qt::LayoutDirection direction) {
  const bool ltr = direction != Qt::RightToLeft;
  QLinearGradient g(ltr ? 0 : 1, 0, ltr ? 1 : 0, 1);
  g.setCoordinateMode(QGradient::ObjectMode);
  g.setColorAt(0, hi());
  g.setColorAt(1, lo());
  return g;
}

QColor secondaryText(const QPalette& palette) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(0.55f);
  return color;
}

QFont calloutFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(12);
  return font;
}

QFont captionFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(10);
  return font;
}

}  // namespace Brand

void followPalette(QWidget& widget, std::function<void(const QPalette&)> apply) {
  new PaletteFollower(widget, std::move(apply));  // owned by `widget`
}

void setTextColor(QWidget& widget, const QColor& color) {
  QPalette palette;  // only these roles become the widget's own; the rest stays inherited
  // A label in a button draws in ButtonText: it takes its parent's role.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, color);
  widget.setPalette(palette);
}

}  // namespace ferrow::app
