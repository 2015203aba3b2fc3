#include "app/launcher/launcher_symbols.h"

#include <QPainter>

static void init_launcher_icons() { Q_INIT_RESOURCE(launcher_icons); }

namespace ferrow::app {

QIcon symbolIcon(Symbol symbol) {
  init_launcher_icons();
  const char* name = "system-search";
  switch (symbol) {
    case Symbol::kSearch: name = "system-search"; break;
    case Symbol::kClear: name = "edit-clear"; break;
    case Symbol::kChevronRight: name = "go-next"; break;
    case Symbol::kChevronDown: name = "go-down"; break;
    case Symbol::kMenu: name = "open-menu"; break;
  }
  const QString theme = QString::fromLatin1(name);
  return QIcon::fromTheme(theme, QIcon(QStringLiteral(":/ferrow/launcher/%1.svg").arg(theme)));
}

QPixmap tintedSymbol(Symbol symbol, int px, const QColor& color, qreal device_pixel_ratio) {
  QPixmap pixmap = symbolIcon(symbol).pixmap(QSize(px, px), device_pixel_ratio);
  if (pixmap.isNull()) return pixmap;
  QPainter painter(&pixmap);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
  return pixmap;
}

}  // namespace ferrow::app
