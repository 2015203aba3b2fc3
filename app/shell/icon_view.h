// A widget that shows an icon at its own size, drawn at the pixel ratio of
// the screen it is on (a label's pixmap would be fixed at one ratio).
#pragma once

#include <QIcon>
#include <QWidget>

namespace ferrow::app {

class IconView final : public QWidget {
  Q_OBJECT

 public:
  IconView(QIcon icon, QSize size, QWidget* parent = nullptr);

  void setIcon(QIcon icon);
  void setIconSize(QSize size);  // also the widget's fixed size

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon icon_;
};

}  // namespace ferrow::app
