#include "app/windows/closable_window.h"

#include <QCloseEvent>

namespace ferrow::app {

void ClosableWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && onClose_) onClose_();
}

}  // namespace ferrow::app
