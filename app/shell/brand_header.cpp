/*
 * Builds the band once, in the constructor, from labels and an icon in nested layouts, and paints
 * its background by hand. The painted colours are resolved anew at each paint, while the
 * subtitle's colour is pushed into its label whenever the palette changes.
 */
#include "app/shell/brand_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/shell/app_icon.h"
#include "app/shell/brand.h"
#include "app/shell/icon_view.h"
#include "app/shell/localized.h"

namespace ferrow::app {
namespace {

QLabel* textLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Qt's default format guesses, so a text that looks like HTML would be rendered instead of shown
  // as written.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

BrandHeader::BrandHeader(const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
    : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* titleLabel = textLabel(localized(title), "title", this);
  QFont titleFont = titleLabel->font();
  titleFont.setPixelSize(22);
  titleFont.setBold(true);
  titleLabel->setFont(titleFont);

  auto* texts = new QVBoxLayout;  // centred beside the icon
  texts->setSpacing(2);
  texts->addStretch(1);
  texts->addWidget(titleLabel);
  if (subtitle) {
    auto* subtitleLabel = textLabel(localized(*subtitle), "subtitle", this);
    subtitleLabel->setFont(Brand::calloutFont(subtitleLabel->font()));
    texts->addWidget(subtitleLabel);
    // Only the label is recoloured: the header's own palette decides light or dark and must stay
    // untouched.
    followPalette(*this, [subtitleLabel](const QPalette& palette) {
      setTextColor(*subtitleLabel, Brand::secondaryText(palette));
    });
  }
  texts->addStretch(1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(14);
  row->addWidget(new IconView(appIcon(), QSize(44, 44), this), 0, Qt::AlignVCenter);
  row->addLayout(texts);
  row->addStretch(1);
}

void BrandHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Brand::surface.resolve(palette()));
  // Drawn after the band so that it stays visible; at a height of 68 it fills row 67, the last
  // one.
  painter.fillRect(QRect(0, height() - 1, width(), 1), Brand::rule.resolve(palette()));
}

}  // namespace ferrow::app
