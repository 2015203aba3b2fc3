// The application's icon: a teal magnifying glass (ring and handle) over
// three bars, drawn in code. It is the window icon, BrandHeader's and the
// tray's.
//
// The drawing is 20 by 18 device-independent pixels; any other rectangle
// gets it scaled to fit, centred, in its own proportions. Everything outside
// the ring, the handle and the bars stays transparent.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

namespace ferrow::app {

inline constexpr QSizeF kAppIconDrawingSize{20, 18};

QColor appIconColor();  // sRGB 0.09, 0.78, 0.74, opaque

void paintAppIcon(QPainter& painter, const QRectF& target);

// Scalable: every pixmap is drawn afresh at its size and pixel ratio.
QIcon appIcon();

}  // namespace ferrow::app
