/*
 * Builds a clickable card out of plain labels and paints everything behind their texts itself. The
 * constructor lays out the title, the blurb and the pill, ties the text colours to the palette and
 * passes a click on to the given opener. paintEvent() then draws the card's surface, its border
 * and the pill's background, reading the pill's place from the layout through pill_.
 */
#include "app/shell/parlo_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/shell/brand.h"
#include "app/shell/localized.h"
#include "app/shell/parlo_promo.h"

namespace ferrow::app {
namespace {

constexpr DynamicColor kPill{0x8A1430, 0xA3203E};
constexpr qreal kCornerRadius = 12;

// Clicks on the texts belong to the card.
QLabel* cardLabel(const QString& text, const char* name, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setFont(font);
  return label;
}

QFont titleFont(QFont font) {
  font.setPixelSize(18);
  font.setWeight(QFont::ExtraBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  return font;
}

QFont pillFont(const QFont& base) {
  QFont font = Brand::calloutFont(base);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

ParloCard::ParloCard(OpenUrl open, QWidget* parent) : QAbstractButton(parent), open_(std::move(open)) {
  const QString title = localized("PARLO Messenger");
  const QString blurb = localized("Private messaging from the makers of Ferrow");
  setAccessibleName(title);
  setAccessibleDescription(blurb);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* blurbLabel = cardLabel(blurb, "blurb", Brand::calloutFont(font()), this);
  blurbLabel->setWordWrap(true);  // wraps rather than truncates
  auto* titleLabel = cardLabel(title, "title", titleFont(font()), this);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(titleLabel);
  texts->addWidget(blurbLabel);

  pill_ = cardLabel(localized("Learn about PARLO"), "pill", pillFont(font()), this);
  // The margins belong to the label's geometry, so they set how far the painted capsule reaches
  // past the text: 12 pixels at the sides, 6 above and below.
  pill_->setContentsMargins(12, 6, 12, 6);
  setTextColor(*pill_, Qt::white);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(14);
  row->addLayout(texts, 1);
  row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  row->addWidget(pill_, 0, Qt::AlignVCenter);

  followPalette(*this, [titleLabel, blurbLabel](const QPalette& palette) {
    setTextColor(*titleLabel, Brand::promo.resolve(palette));
    setTextColor(*blurbLabel, Brand::secondaryText(palette));
  });
  // The clicked signal covers both the mouse and the keyboard, so one connection is enough. An
  // empty opener makes the click do nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (open_) open_(ParloPromo::url());
  });
}

void ParloCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();

  // For a card 200 wide, the path runs from 0.5 to 199.5, and a pen of width 1 centred on it
  // covers exactly 0 to 200.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);  // the 1-pixel border inside
  QPainterPath shape;
  shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
  painter.fillPath(shape, Brand::promoSurface.resolve(pal));
  QColor border = Brand::promo.resolve(pal);
  border.setAlphaF(0.5f);
  painter.strokePath(shape, QPen(border, 1));
  if (hasFocus()) painter.strokePath(shape, QPen(pal.color(QPalette::Highlight), 2));

  // The label has no background of its own. A parent paints before its children, so the capsule
  // drawn here ends up beneath the label's white text.
  const QRectF pill = pill_->geometry();
  QPainterPath capsule;
  // Half the height as radius makes the ends full half circles: a pill 30 high gets a radius of
  // 15.
  capsule.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  painter.fillPath(capsule, kPill.resolve(pal));
}

}  // namespace ferrow::app
