/*
 * Draws a three-quarter arc that a timer turns by 30 degrees every 80 ms, a full turn in 12 steps
 * or 960 ms. The timer runs only between the show and hide events, so a hidden spinner asks for no
 * repaints.
 */
#include "app/launcher/spinner.h"

#include <QPainter>

#include "app/shell/brand.h"

namespace ferrow::app {
namespace {

constexpr int kStepDegrees = 30;
constexpr int kStepMs = 80;
constexpr qreal kDiameter = 16 * 0.6;

}  // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(kFramePx, kFramePx);
  timer_.setInterval(kStepMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + kStepDegrees) % 360;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(Brand::secondaryText(palette()), 1.5);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Centres the arc: (14 - 9.6) / 2 leaves 2.2 pixels on each side.
  const QRectF arc((width() - kDiameter) / 2, (height() - kDiameter) / 2, kDiameter, kDiameter);
  // drawArc counts anticlockwise in sixteenths of a degree, so the negated start turns the arc
  // clockwise.
  painter.drawArc(arc, -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace ferrow::app
