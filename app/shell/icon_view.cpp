/*
 * Keeps the icon itself and renders it afresh on every paint, filling a widget whose fixed size is
 * the icon size.
 */
#include "app/shell/icon_view.h"

#include <QPainter>

namespace ferrow::app {

IconView::IconView(QIcon icon, QSize size, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) {
  setIconSize(size);
}

void IconView::setIcon(QIcon icon) {
  icon_ = std::move(icon);
  update();
}

void IconView::setIconSize(QSize size) {
  setFixedSize(size);
  update();
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A disabled widget paints the icon's disabled look.
  icon_.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace ferrow::app
