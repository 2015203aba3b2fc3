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

namespace {

void showIn(QLabel& label, QWidget& owner, QColor (*color)(const QPalette&)) {
  followPalette(owner, [target = QPointer<QLabel>(&label), color](const QPalette& palette) {
    if (target) setTextColor(*target, color(palette));
  });
}

}  // namespace

void showAsSecondary(QLabel& label, QWidget& owner) { showIn(label, owner, &Brand::secondaryText); }

void showInAccent(QLabel& label, QWidget& owner) {
  showIn(label, owner, [](const QPalette& palette) { return Brand::accent.resolve(palette); });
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
