// The application's palette: the named colours every window shares, most
// with one value for light and one for dark appearances.
//
// Qt has no colour that resolves itself, so a two-appearance colour is a
// `DynamicColor` resolved against the palette of the widget that shows it,
// and resolved again whenever that palette changes (followPalette). Switching
// the desktop between light and dark reaches every widget as a palette
// change. Main thread only, like every widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace ferrow::app {

enum class Appearance { kLight, kDark };

// Dark when the palette's window colour is darker than its window text,
// light when it is lighter; none when both are equally light, which says
// nothing either way.
std::optional<Appearance> appearanceOf(const QPalette& palette);

// A colour with a light and a dark value, each 0xRRGGBB in sRGB, opaque.
class DynamicColor {
 public:
  constexpr DynamicColor(uint32_t light_rgb, uint32_t dark_rgb) : light_(light_rgb), dark_(dark_rgb) {}

  QColor light() const;
  QColor dark() const;
  // The dark value for a dark appearance; the light value otherwise,
  // including when nothing matches.
  QColor resolve(std::optional<Appearance> appearance) const;
  QColor resolve(const QPalette& palette) const { return resolve(appearanceOf(palette)); }

 private:
  uint32_t light_;
  uint32_t dark_;
};

namespace Brand {

QColor hi();  // sRGB 0.133, 0.804, 0.761 in both appearances
QColor lo();  // sRGB 0.024, 0.498, 0.525 in both appearances

// `hi` then `lo`, from the top-leading to the bottom-trailing corner of
// whatever shape it fills (object coordinates, so one brush fits any rect).
QLinearGradient gradient(Qt::LayoutDirection direction = Qt::LeftToRight);

inline constexpr DynamicColor accent{0x066C73, 0x6FD9D2};        // section titles
inline constexpr DynamicColor surface{0xEAF1F1, 0x1B2424};       // BrandHeader's band
inline constexpr DynamicColor rule{0xCFDCDC, 0x2C3A3A};          // BrandHeader's bottom line
inline constexpr DynamicColor promo{0x8A1430, 0xE8788E};         // ParloCard's title and border
inline constexpr DynamicColor promoSurface{0xF8ECEF, 0x2A1519};  // ParloCard's background
inline constexpr DynamicColor danger{0xB3261E, 0xFF8A80};        // ErrorLine

// Secondary text: the palette's window text, faded.
QColor secondaryText(const QPalette& palette);

// Text styles shared by the windows, over `base`'s family. Sizes are in
// device-independent pixels (setPixelSize), the unit of every measure here.
QFont calloutFont(const QFont& base);  // 12
QFont captionFont(const QFont& base);  // 10

}  // namespace Brand

// Calls `apply` with `widget`'s palette now and after every change of it,
// for as long as the widget lives. `apply` may recolour the widget's
// children, but must not set the widget's own Window or WindowText roles,
// which decide its appearance.
void followPalette(QWidget& widget, std::function<void(const QPalette&)> apply);

// Sets the colour `widget` draws its text in, whatever its text role
// (WindowText, Text, ButtonText). These become the only roles of its own
// palette: every other one stays inherited.
void setTextColor(QWidget& widget, const QColor& color);

}  // namespace ferrow::app
