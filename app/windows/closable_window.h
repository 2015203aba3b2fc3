// A top-level window that tells its owner when it is closed: by the user,
// by close(), or by the toolkit when the application quits. Minimising or
// hiding is not closing. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

namespace ferrow::app {

class ClosableWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit ClosableWindow(std::function<void()> onClose, QWidget* parent = nullptr)
      : QWidget(parent), onClose_(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> onClose_;
};

}  // namespace ferrow::app
