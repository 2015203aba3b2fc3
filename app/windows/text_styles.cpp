/*
 * Styles labels and buttons so that their colours keep up with an owner's palette. The colouring
 * functions hand followPalette a callback that works the colours out afresh from the palette it
 * receives. Each callback holds its widget through a QPointer, so one that runs after the widget
 * is gone does nothing.
 */
#include "app/windows/text_styles.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "app/shell/brand.h"

namespace ferrow::app {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // QLabel's default format guesses whether a text is rich, so a text that looks like tags would
  // be rendered.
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

void showAsProminent(QPushButton& button, QWidget& owner) {
  button.setDefault(true);
  // Set before sizeHint is read, so that the minimum size is measured with the bold text.
  button.setFont(headlineFont(button.font()));
  constexpr int kPadding = 12;  // around the text, beyond a plain button's
  const QSize plain = button.sizeHint();
  // A hint of 80 × 24 becomes at least 104 × 36.
  button.setMinimumSize(plain.width() + 2 * kPadding, plain.height() + kPadding);
  followPalette(owner, [target = QPointer<QPushButton>(&button)](const QPalette& palette) {
    if (!target) return;
    const auto appearance = appearanceOf(palette);
    const QColor fill = Brand::accent.resolve(appearance);
    const QColor text = appearance == Appearance::kDark ? QColor(0x06, 0x24, 0x26) : QColor(Qt::white);
    QPalette own = target->palette();
    own.setColor(QPalette::Button, fill);
    own.setColor(QPalette::ButtonText, text);
    // Disabled while it waits: the fill faded into the window.
    QColor faded = fill;
    faded.setAlphaF(0.45);
    // Must follow the calls without a group above: those set every group, Disabled included, and
    // would overwrite the faded fill.
    own.setColor(QPalette::Disabled, QPalette::Button, faded);
    own.setColor(QPalette::Disabled, QPalette::ButtonText, text);
    target->setPalette(own);
  });
}

QFont headlineFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

QFont title2Font(const QFont& base) {
  QFont font = headlineFont(base);
  // Replaces whatever size the base has, in points or pixels.
  font.setPixelSize(17);
  return font;
}

QFont monospaceFont(int pixel_size) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixel_size);
  return font;
}

}  // namespace ferrow::app
