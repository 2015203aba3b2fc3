// A small indeterminate progress indicator: an arc that turns while the
// widget is shown, in a 14 x 14 frame (a 16-pixel indicator scaled to 0.6).
#pragma once

#include <QTimer>
#include <QWidget>

namespace ferrow::app {

class Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget* parent = nullptr);

  static constexpr int kFramePx = 14;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;  // degrees
};

}  // namespace ferrow::app
