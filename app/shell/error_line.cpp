/*
 * Shows a message label beside a warning sign whose source, theme icon or drawn triangle, is
 * chosen once at construction. Palette changes pass through applyPalette, which recolours the
 * label and redraws only the drawn sign. Font changes pass through changeEvent, which measures the
 * line height again.
 */
#include "app/shell/error_line.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>

#include "app/shell/brand.h"
#include "app/shell/icon_view.h"
#include "app/shell/painted_icon.h"

namespace ferrow::app {
namespace {

constexpr char kThemeSign[] = "dialog-warning";

// A filled triangle with the exclamation mark left open, for desktops whose
// icon theme has no warning sign.
QIcon drawnSign(const QColor& color) {
  return paintedIcon([color](QPainter& painter, const QRectF& target) {
    const qreal side = std::min(target.width(), target.height());
    // The largest centred square keeps the sign undistorted: a 30 by 20 target at the origin gives
    // a 20 by 20 box starting at (5, 0), with the apex at (15, 1.2).
    const QRectF box(target.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    auto at = [&box](qreal x, qreal y) { return box.topLeft() + QPointF(x * box.width(), y * box.height()); };
    QPainterPath path;
    // With odd-even filling, the bar and dot inside the triangle count as crossed twice and stay
    // unpainted, so the background shows through as the exclamation mark.
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(QPolygonF{at(0.5, 0.06), at(0.97, 0.9), at(0.03, 0.9), at(0.5, 0.06)});
    path.addRoundedRect(QRectF(at(0.45, 0.32), at(0.55, 0.64)), 0.05 * side, 0.05 * side);
    path.addEllipse(at(0.5, 0.76), 0.055 * side, 0.055 * side);
    painter.fillPath(path, color);
  });
}

}  // namespace

ErrorLine::ErrorLine(const QString& text, QWidget* parent)
    : QWidget(parent), themeSign_(QIcon::hasThemeIcon(QString::fromLatin1(kThemeSign))) {
  const int side = fontMetrics().height();
  sign_ = new IconView(themeSign_ ? QIcon::fromTheme(QString::fromLatin1(kThemeSign)) : QIcon(), QSize(side, side),
                       this);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("text"));
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(side / 3);
  row->addWidget(sign_, 0, Qt::AlignTop);
  row->addWidget(label_, 1);

  // Needs label_ to exist already, since setText writes to it.
  setText(text);
  followPalette(*this, [this](const QPalette& palette) { applyPalette(palette); });
}

QString ErrorLine::text() const { return label_->text(); }

void ErrorLine::setText(const QString& text) {
  label_->setText(text);
  setAccessibleName(text);  // the sign adds nothing a reader needs
}

void ErrorLine::applyPalette(const QPalette& palette) {
  const QColor danger = Brand::danger.resolve(palette);
  setTextColor(*label_, danger);
  // A theme icon keeps its own colours; the drawn one has its colour baked in and must be rebuilt.
  if (!themeSign_) sign_->setIcon(drawnSign(danger));
}

void ErrorLine::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    const int side = fontMetrics().height();
    sign_->setIconSize(QSize(side, side));
    layout()->setSpacing(side / 3);
  }
  QWidget::changeEvent(event);
}

}  // namespace ferrow::app
