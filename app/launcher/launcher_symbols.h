// The launcher's symbols: the desktop theme's icons, else bundled ones,
// drawn in one colour (the theme's own colours would ignore the accent and
// the dimmed style). Main thread; needs a QGuiApplication.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace ferrow::app {

enum class Symbol { kSearch, kClear, kChevronRight, kChevronDown, kMenu };

QIcon symbolIcon(Symbol symbol);
// The symbol at `px` device-independent pixels, every opaque part in `color`.
QPixmap tintedSymbol(Symbol symbol, int px, const QColor& color, qreal device_pixel_ratio);

}  // namespace ferrow::app
