// What the launcher says when an open came to nothing (the workspace's open
// failures, app/platform/workspace.h): a small window that names the file
// and its type, or the application, with the system's reason when there is
// one, and offers Open With (the applications the row menu lists) and the
// file manager where they can help, and OK.
//
// The panel is hidden by then, as after every open: the window stands on its
// own, non-modal, and deletes itself when closed. Main thread.
#pragma once

#include <QDialog>

#include "app/platform/workspace.h"

namespace ferrow::app {

class OpenFailureDialog final : public QDialog {
  Q_OBJECT

 public:
  // `workspace` must outlive the dialog.
  OpenFailureDialog(OpenFailure failure, Workspace& workspace, QWidget* parent = nullptr);

 private:
  void addButtons();

  const OpenFailure failure_;
  Workspace& workspace_;
};

}  // namespace ferrow::app
