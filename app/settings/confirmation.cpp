/*
 * Builds a message box from a Confirmation, blocks until the user closes it and tells whether the
 * action's button did so.
 */
#include "app/settings/confirmation.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/shell/localized.h"

namespace ferrow::app {

bool confirmInAlert(QWidget* parent, const Confirmation& confirmation) {
  QMessageBox box(confirmation.destructive ? QMessageBox::Warning : QMessageBox::Question, confirmation.title,
                  confirmation.title, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(confirmation.message);
  box.setWindowModality(Qt::WindowModal);
  auto* action = box.addButton(confirmation.action,
                               confirmation.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  auto* cancel = box.addButton(localized("Cancel"), QMessageBox::RejectRole);
  box.setEscapeButton(cancel);
  // Return pressed by reflex cancels a destructive action but carries out any other.
  box.setDefaultButton(confirmation.destructive ? cancel : action);
  box.exec();
  // Compared by pointer, since exec() gives no standard button code for custom buttons.
  return box.clickedButton() == action;
}

}  // namespace ferrow::app
