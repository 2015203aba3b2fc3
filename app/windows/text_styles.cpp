#include "app/windows/text_styles.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPointer>

#include "app/shell/brand.h"

namespace ferrow::app {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void showAsSecondary(QLabel& label, QWidget& owner) {
  followPalette(owner, [target = QPointer<QLabel>(&label)](const QPalette& palette) {
    if (target) setTextColor(*target, Brand::secondaryText(palette));
  });
}

QFont headlineFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

QFont title2Font(const QFont& base) {
  QFont font = headlineFont(base);
  font.setPixelSize(17);
  return font;
}

QFont monospaceFont(int pixel_size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace ferrow::app
