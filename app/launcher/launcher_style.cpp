#include "app/launcher/launcher_style.h"

#include <QLabel>

namespace ferrow::app {

QFont pixelFont(const QFont& base, int px, QFont::Weight weight) {
  QFont font = base;
  font.setPixelSize(px);
  font.setWeight(weight);
  return font;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace ferrow::app
