// Where the launcher panel goes when it is shown: on the screen under the
// mouse, centred horizontally, its centre at 40 % of the visible height from
// the top; not below the visible frame, and then not above it, the second
// rule winning when the panel is taller than the frame. x is not clamped.
// Screen coordinates with y growing downwards.
#pragma once

#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

#include "app/platform/window_system.h"

namespace ferrow::app {

// The panel's new frame of `panel_size`, on the first of `screens` (in the
// system's order) whose frame holds `cursor`, else on the primary screen;
// none when there is no screen at all (the panel keeps its frame).
std::optional<QRect> placePanel(const QPoint& cursor, const std::vector<ScreenArea>& screens,
                                std::optional<size_t> primary, const QSize& panel_size);

}  // namespace ferrow::app
