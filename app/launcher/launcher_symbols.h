// The line symbols of the launcher and the settings window. Those whose shape
// is fixed (the clear "x" in a filled circle, the chevrons, the remove sign,
// the menu's three bars) are always the bundled drawings: icon themes draw
// other shapes under the nearest names (a backspace tag, arrows to a bar, a
// bare dash). The others
// come from the desktop's icon theme, and from a bundled drawing where the
// theme has none. Tinted symbols are drawn in one colour (the theme's own
// colours would ignore the accent and the dimmed style). Main thread; needs a
// QGuiApplication.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <functional>

namespace ferrow::app {

enum class Symbol {
  kSearch,
  kClear,
  kChevronRight,
  kChevronDown,
  kRemove,
  kMenu,  // the launcher's menu button
  // The settings tabs.
  kGeneral,
  kLocations,
  kPerformance,
  kDesktopIndexer,
  kPrivacy,
};

QIcon symbolIcon(Symbol symbol);
// The symbol at `px` device-independent pixels, every opaque part in `color`.
QPixmap tintedSymbol(Symbol symbol, int px, const QColor& color, qreal device_pixel_ratio);
// The theme's icon as it is; where the theme lacks it, the bundled drawing
// in the palette's text colour.
QIcon themedSymbol(Symbol symbol, const QPalette& palette);

// A borderless button that shows only its symbol, tinted, centred, at `px`
// (no frame, also under the mouse or when pressed); a focus frame when it has
// the keyboard focus. It keeps its colour in step with its palette.
class SymbolButton final : public QAbstractButton {
 public:
  using Tint = std::function<QColor(const QPalette&)>;

  SymbolButton(Symbol symbol, int px, Tint tint, QWidget* parent = nullptr);
  // The plain tint: the palette's window text.
  static QColor textTint(const QPalette& palette) { return palette.color(QPalette::WindowText); }

  Symbol symbol() const { return symbol_; }
  void setSymbol(Symbol symbol);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Symbol symbol_;
  int px_;
  Tint tint_;
};

}  // namespace ferrow::app
