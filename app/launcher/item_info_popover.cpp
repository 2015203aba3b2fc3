/*
 * Lays out a result's name and its captioned values in a popup frame, then places it beside the
 * result's row. The constructor builds all the content, so popUpAt() can measure it before
 * choosing a position.
 */
#include "app/launcher/item_info_popover.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "app/launcher/launcher_style.h"
#include "app/windows/text_styles.h"
#include "app/shell/brand.h"

namespace ferrow::app {
namespace {

constexpr int kInsetPx = 14;
constexpr int kSpacingPx = 6;
constexpr int kHeadlinePx = 13;
constexpr int kValuePx = 12;

// Made without a parent; adding the label to the layout gives it one, which then deletes it.
QLabel* selectable_label(const QString& text, const QFont& font) {
  QLabel* label = plainLabel(text, nullptr);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

ItemInfoPopover::ItemInfoPopover(const ResultItem& item, const ItemInfo& info, QWidget* parent)
    : QFrame(parent, Qt::Popup), item_id_(item.id) {
  // Closing deletes the popover, so it must be created with new, and pointers to it end there.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  setFixedWidth(kWidthPx);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInsetPx, kInsetPx, kInsetPx, kInsetPx);
  layout->setSpacing(kSpacingPx);
  layout->addWidget(selectable_label(info.name, pixelFont(font(), kHeadlinePx, QFont::Bold)));
  QList<QLabel*> captions;
  for (const InfoEntry& entry : info.entries) {
    auto* pair = new QVBoxLayout;
    pair->setSpacing(0);
    captions << selectable_label(entry.label, Brand::captionFont(font()));
    pair->addWidget(captions.back());
    pair->addWidget(selectable_label(entry.value, pixelFont(font(), kValuePx)));
    layout->addLayout(pair);
  }
  layout->addStretch();
  followPalette(*this, [captions](const QPalette& palette) {
    for (QLabel* caption : captions) setTextColor(*caption, Brand::secondaryText(palette));
  });
}

void ItemInfoPopover::popUpAt(const QRect& row) {
  // Comes first because the placement below relies on the final height.
  adjustSize();
  QPoint at(row.left(), row.bottom() + 1);
  if (const QScreen* screen = QGuiApplication::screenAt(row.center())) {
    const QRect visible = screen->availableGeometry();
    // QRect's bottom is its last pixel, hence the added 1. On a screen 1000 high, a popover of 200
    // at y 900 would end at 1100, so it goes above the row, but not past the top.
    if (at.y() + height() > visible.bottom() + 1) at.setY(std::max(visible.top(), row.top() - height()));
    // The inner max keeps the upper bound from falling below the lower one when the popover is
    // wider than the screen, as std::clamp requires.
    at.setX(std::clamp(at.x(), visible.left(), std::max(visible.left(), visible.right() + 1 - width())));
  }
  move(at);
  show();
}

}  // namespace ferrow::app
