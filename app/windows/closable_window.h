// A top-level window that tells its owner when it is closed (by the user, by
// close(), or by the toolkit when the application quits) and, optionally,
// when the program hides it. Minimising is neither: the window system's own
// hide events are not passed on. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

namespace ferrow::app {

class ClosableWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ClosableWindow(std::function<void()> onClose, std::function<void()> onHide = {},
                          QWidget* parent = nullptr)
      : QWidget(parent), onClose_(std::move(onClose)), onHide_(std::move(onHide)) {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::function<void()> onClose_;
  std::function<void()> onHide_;
};

}  // namespace ferrow::app
