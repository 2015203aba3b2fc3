/*
 * Lets QWidget handle each event first, then calls the owner's callback if one is set and the
 * event qualifies.
 */
#include "app/windows/closable_window.h"

#include <QCloseEvent>
#include <QHideEvent>

namespace ferrow::app {

void ClosableWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted() && onClose_) onClose_();
}

void ClosableWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous() && onHide_) onHide_();
}

}  // namespace ferrow::app
