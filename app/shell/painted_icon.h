// Icons drawn by code into whatever rectangle they are asked for, so they are
// sharp at every size and pixel ratio (window icons, the tray, headers).
#pragma once

#include <QIcon>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace ferrow::app {

// Draws the icon into `target` (logical coordinates of the painter). Called
// with antialiasing on, on the thread that asks for the pixmap.
using IconPainter = std::function<void(QPainter& painter, const QRectF& target)>;

QIcon paintedIcon(IconPainter paint);

}  // namespace ferrow::app
