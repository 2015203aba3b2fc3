// The symbol a button shows, read from what its window draws: the box of
// `px` pixels centred in the button, whose points are named in sixteenths of
// the box (the grid the symbols are drawn on), and told apart from the colour
// just left of the button. Needs a QApplication; the window at ratio 1.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ferrow::app::testing {

class DrawnSymbol {
 public:
  DrawnSymbol(QWidget& button, int px) : px_(px) {
    QWidget& window = *button.window();
    const QImage all = window.grab().toImage();
    const QRect area(button.mapTo(&window, QPoint(0, 0)), button.size());
    paper_ = all.pixel(std::max(0, area.left() - 1), area.center().y());
    image_ = all.copy(area);
    origin_ = {(area.width() - px) / 2, (area.height() - px) / 2};
  }

  // Whether the point (x, y), in sixteenths of the box, is drawn on.
  bool inkAt(double x, double y) const {
    return ink(static_cast<int>(std::floor(origin_.x() + x * px_ / 16.0)),
               static_cast<int>(std::floor(origin_.y() + y * px_ / 16.0)));
  }
  // How far the drawing spans: its larger side, as a share of the box.
  double extent() const {
    QRect drawn;
    for (int y = 0; y < image_.height(); ++y) {
      for (int x = 0; x < image_.width(); ++x) {
        if (ink(x, y)) drawn |= QRect(x, y, 1, 1);
      }
    }
    return static_cast<double>(std::max(drawn.width(), drawn.height())) / px_;
  }
  // Whether anything is drawn on the button's outermost pixels (a frame).
  bool framed() const {
    for (int x = 0; x < image_.width(); ++x) {
      if (ink(x, 0) || ink(x, image_.height() - 1)) return true;
    }
    for (int y = 0; y < image_.height(); ++y) {
      if (ink(0, y) || ink(image_.width() - 1, y)) return true;
    }
    return false;
  }
  // The button as drawn, four times over, for a person to look at.
  QImage enlarged() const { return image_.scaled(image_.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation); }

 private:
  bool ink(int x, int y) const {
    if (!image_.valid(x, y)) return false;
    const QRgb p = image_.pixel(x, y);
    return std::abs(qRed(p) - qRed(paper_)) + std::abs(qGreen(p) - qGreen(paper_)) +
               std::abs(qBlue(p) - qBlue(paper_)) > kInk;
  }

  static constexpr int kInk = 72;  // summed over the three channels
  int px_;
  QRgb paper_ = 0;
  QImage image_;
  QPoint origin_;
};

}  // namespace ferrow::app::testing
