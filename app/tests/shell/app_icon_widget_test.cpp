/*
 * Renders the application icon at two sizes and two device pixel ratios and checks single pixels
 * of the result. One table of points, given in the drawing's own coordinates, says which spots
 * must be teal and which clear. The test maps the points to pixels for the size at hand, so the
 * table needs no change when a size is added.
 */
#include "app/shell/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cmath>

#include "app/tests/shell/artefacts.h"

namespace ferrow::app {
namespace {

struct Probe {
  const char* what;
  QPointF at;  // in the drawing's coordinates: 20 by 18, origin bottom left, y upward
  bool teal;
};

const Probe kProbes[] = {
    {"ring, left", {1.5, 10.95}, true},
    {"ring, top", {7.25, 16.7}, true},
    {"handle", {14.3, 4.0}, true},
    {"first bar", {5.05, 10.9}, true},
    {"second bar", {7.55, 10.9}, true},
    {"third bar", {10.05, 10.9}, true},
    {"inside the ring, above the bars", {7.5, 14.5}, false},
    {"top right", {18.5, 16.5}, false},
    {"bottom left", {2.0, 1.0}, false},
};

bool isTeal(QRgb pixel) {
  // Edge pixels are partly covered: their colour is teal, their alpha less.
  auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
  return qAlpha(pixel) >= 160 && near(qRed(pixel), 23) && near(qGreen(pixel), 199) && near(qBlue(pixel), 189);
}

TEST(AppIconTest, TealOnRingHandleAndBarsClearElsewhere) {
  struct Case {
    QSize size;
    qreal ratio;
  };
  const Case cases[] = {{{20, 18}, 1}, {{20, 18}, 2}, {{44, 44}, 1}, {{44, 44}, 2}};
  for (const auto& c : cases) {
    const QPixmap pixmap = appIcon().pixmap(c.size, c.ratio);
    // ARGB32 is not premultiplied, so a half covered edge pixel keeps its full teal and isTeal can
    // judge colour and alpha apart.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), c.size * c.ratio);
    testing::keepArtefact(image, QStringLiteral("app_icon_%1x%2@%3x").arg(c.size.width()).arg(c.size.height()).arg(c.ratio));

    // The drawing fits the size, centred.
    const qreal scale = std::min(c.size.width() / 20.0, c.size.height() / 18.0) * c.ratio;
    // The drawing's bottom left corner in image pixels, where y runs downward. For 44 by 44 at
    // ratio 1 the scale is 2.2 and the origin (0, 41.8), so "ring, top" at (7.25, 16.7) lands on
    // pixel (15, 5).
    const QPointF origin((image.width() - 20 * scale) / 2, (image.height() + 18 * scale) / 2);
    for (const auto& probe : kProbes) {
      const QPoint pixel(int(origin.x() + probe.at.x() * scale), int(origin.y() - probe.at.y() * scale));
      const QRgb rgb = image.pixel(pixel);
      if (probe.teal) {
        EXPECT_TRUE(isTeal(rgb)) << probe.what << " at " << c.size.width() << "@" << c.ratio << ": "
                                 << std::hex << rgb;
      } else {
        EXPECT_LE(qAlpha(rgb), 4) << probe.what << " at " << c.size.width() << "@" << c.ratio;
      }
    }
  }
}

}  // namespace
}  // namespace ferrow::app
