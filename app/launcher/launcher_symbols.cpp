/*
 * Turns a Symbol into an icon, a one-colour pixmap or a button face. source() names the theme icon
 * and the bundled drawing; symbolIcon() picks between them, tintedSymbol() recolours the result,
 * and themedSymbol() and SymbolButton build on that. A null theme name skips the desktop's theme
 * altogether.
 */
#include "app/launcher/launcher_symbols.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be global and
// would not link from inside one.
static void init_launcher_icons() { Q_INIT_RESOURCE(launcher_icons); }

namespace ferrow::app {
namespace {

struct Source {
  const char* theme;    // null: always the bundled drawing
  const char* bundled;  // a file under :/ferrow/launcher/
};

Source source(Symbol symbol) {
  switch (symbol) {
    case Symbol::kSearch: return {"system-search", "system-search.svg"};
    case Symbol::kClear: return {nullptr, "xmark-circle-fill.svg"};
    case Symbol::kChevronRight: return {nullptr, "chevron-right.svg"};
    case Symbol::kChevronDown: return {nullptr, "chevron-down.svg"};
    case Symbol::kRemove: return {nullptr, "minus-circle.svg"};
    case Symbol::kMenu: return {nullptr, "open-menu.svg"};
    case Symbol::kGeneral: return {"preferences-system", "preferences-system.svg"};
    case Symbol::kLocations: return {"folder", "folder.svg"};
    case Symbol::kPerformance: return {"utilities-system-monitor", "utilities-system-monitor.svg"};
    case Symbol::kDesktopIndexer: return {"system-search", "system-search.svg"};
    case Symbol::kPrivacy: return {"security-high", "security-high.svg"};
  }
  // Reached only by a value outside the enum, since every enumerator returns above.
  return {nullptr, "system-search.svg"};
}

QIcon bundled(const Source& from) {
  init_launcher_icons();
  return QIcon(QStringLiteral(":/ferrow/launcher/") + QLatin1String(from.bundled));
}

}  // namespace

QIcon symbolIcon(Symbol symbol) {
  const Source from = source(symbol);
  if (from.theme == nullptr) return bundled(from);
  return QIcon::fromTheme(QLatin1String(from.theme), bundled(from));
}

QPixmap tintedSymbol(Symbol symbol, int px, const QColor& color, qreal device_pixel_ratio) {
  QPixmap pixmap = symbolIcon(symbol).pixmap(QSize(px, px), device_pixel_ratio);
  if (pixmap.isNull()) return pixmap;
  QPainter painter(&pixmap);
  // SourceIn keeps the pixmap's alpha and replaces its colour, so antialiased edges stay soft. The
  // rectangle below is in device-independent units: a 16 px symbol at ratio 2 is 32 pixels wide,
  // yet is filled as 16.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
  return pixmap;
}

QIcon themedSymbol(Symbol symbol, const QPalette& palette) {
  const Source from = source(symbol);
  if (from.theme != nullptr && QIcon::hasThemeIcon(QLatin1String(from.theme))) {
    return QIcon::fromTheme(QLatin1String(from.theme));
  }
  QIcon icon;
  const QColor text = palette.color(QPalette::WindowText);
  // The colour is fixed into these pixmaps, so a palette change needs a new icon.
  for (const int px : {16, 24, 32}) {
    for (const qreal ratio : {1.0, 2.0}) icon.addPixmap(tintedSymbol(symbol, px, text, ratio));
  }
  return icon;
}

SymbolButton::SymbolButton(Symbol symbol, int px, Tint tint, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), px_(px), tint_(std::move(tint)) {}

void SymbolButton::setSymbol(Symbol symbol) {
  if (symbol == symbol_) return;
  symbol_ = symbol;
  update();
}

// Leaves 2 px on each side of the symbol: 16 gives 20 by 20.
QSize SymbolButton::sizeHint() const { return {px_ + 4, px_ + 4}; }

void SymbolButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  // The tint is asked again at each paint, so a changed palette shows without any stored colour.
  const QPixmap pixmap = tintedSymbol(symbol_, px_, tint_(palette()), devicePixelRatioF());
  // On whole pixels: a symbol this small blurs at a fractional offset.
  painter.drawPixmap(QPoint((width() - px_) / 2, (height() - px_) / 2), pixmap);
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
}

}  // namespace ferrow::app
