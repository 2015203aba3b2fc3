// Opening the addresses the user asks for from Ferrow's menus and windows:
// the feedback mail, the help page online, the PARLO page. When nothing
// opens one (no mail program or web browser is installed, or the one
// installed did not start), a small window says so and shows the address,
// selected, with a button that copies it; a later one replaces it. An
// address that does not parse as an absolute address is not opened, and
// nothing is said of it (it comes from the build's settings, not the user).
//
// Main thread only. Everything given must outlive the opener; the window
// deletes itself when closed, and goes with the opener.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QLineEdit;

namespace ferrow::app {

class Clipboard;
class Executor;
class UrlOpener;
class WindowSystem;
struct UrlOpenError;

class AddressOpener {
 public:
  // `main` receives the opener's answers; `windows`, when given, the
  // window manager's frame for placing the window.
  AddressOpener(UrlOpener& opener, Executor& main, Clipboard& clipboard, WindowSystem* windows = nullptr);
  ~AddressOpener();
  AddressOpener(const AddressOpener&) = delete;
  AddressOpener& operator=(const AddressOpener&) = delete;

  // Hands `address` to the desktop's handler of its scheme. `shown` is what
  // the window offers to copy when that comes to nothing: the address
  // itself when empty (a mail's is its mailbox).
  void open(const QString& address, const QString& shown = {});

  // The window saying that the last address did not open, while it is open.
  QDialog* unopened() const { return unopened_.data(); }

 private:
  void said(const QString& shown, bool mail, const UrlOpenError& error);

  UrlOpener& opener_;
  Executor& main_;
  Clipboard& clipboard_;
  WindowSystem* windows_;
  QPointer<QDialog> unopened_;  // deletes itself when closed
  // What the opener's answers hold weakly.
  std::shared_ptr<AddressOpener*> self_ = std::make_shared<AddressOpener*>(this);
};

// What the window shows: why, and the address to copy.
class UnopenedAddressDialog final : public QDialog {
  Q_OBJECT

 public:
  // `mail`: a mail address, which a mail program opens; else a web page.
  UnopenedAddressDialog(const QString& shown, bool mail, const UrlOpenError& error, Clipboard& clipboard,
                        QWidget* parent = nullptr);

  QLineEdit* addressField() const { return field_; }

 private:
  QLineEdit* field_;
};

}  // namespace ferrow::app
