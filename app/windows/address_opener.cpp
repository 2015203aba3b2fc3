/*
 * Hands an address to the desktop and, when the answer is an error, puts up a dialog with the
 * address ready to copy. open() starts the request; its answer comes back through a callback, is
 * posted to main_, and reaches said() only if self_ is still alive there. said() keeps track of
 * the current dialog in unopened_, a QPointer that turns null once the dialog has deleted itself.
 */
#include "app/windows/address_opener.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

#include "app/platform/clipboard.h"
#include "app/platform/executor.h"
#include "app/platform/url_opener.h"
#include "app/shell/localized.h"
#include "app/windows/text_styles.h"
#include "app/windows/window_placement.h"

namespace ferrow::app {

namespace {

QString headline(bool mail, const UrlOpenError& error) {
  if (error.noApplication) {
    return mail ? localized("No mail program is installed.") : localized("No web browser is installed.");
  }
  return mail ? localized("The mail program did not start.") : localized("The web browser did not start.");
}

}  // namespace

UnopenedAddressDialog::UnopenedAddressDialog(const QString& shown, bool mail, const UrlOpenError& error,
                                             Clipboard& clipboard, QWidget* parent)
    : QDialog(parent) {
  // Both close() and accept() delete a dialog that has this attribute, so it has to be made with
  // new and tracked by a pointer that notices, as unopened_ does.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Ferrow"));

  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
  auto* title = plainLabel(headline(mail, error), this);
  title->setObjectName(QStringLiteral("headline"));
  title->setFont(headlineFont(title->font()));
  title->setWordWrap(true);
  QStringList lines;
  // The opener's own message is added only when a program was there and failed; with none
  // installed, the headline has already given the reason.
  if (!error.noApplication && !error.message.empty()) lines << QString::fromStdString(error.message);
  lines << (mail ? localized("Write to this address from any mail program:")
                 : localized("Open this address in a web browser:"));
  auto* why = plainLabel(lines.join(u'\n'), this);
  why->setObjectName(QStringLiteral("details"));
  why->setWordWrap(true);

  field_ = new QLineEdit(shown, this);
  field_->setObjectName(QStringLiteral("address"));
  field_->setReadOnly(true);
  field_->setAccessibleName(mail ? localized("Mail address") : localized("Web address"));
  field_->selectAll();

  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(why);
  texts->addWidget(field_);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  auto* copy = buttons->addButton(localized("Copy Address"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("copy"));
  // The clipboard is captured by reference and has to outlive the dialog.
  connect(copy, &QPushButton::clicked, this, [this, &clipboard] { clipboard.setText(field_->text()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  setMinimumWidth(420);
  field_->setFocus();
}

AddressOpener::AddressOpener(UrlOpener& opener, Executor& main, Clipboard& clipboard, WindowSystem* windows)
    : opener_(opener), main_(main), clipboard_(clipboard), windows_(windows) {}

// Expiring self_ turns answers still queued on main_ into no-ops. The dialog was made without a
// parent, so it is freed here; if it has already gone, data() is null and the delete does nothing.
AddressOpener::~AddressOpener() {
  self_.reset();
  delete unopened_.data();
}

void AddressOpener::open(const QString& address, const QString& shown) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return;
  const bool mail = url.scheme() == QLatin1String("mailto");
  const QString copied = shown.isEmpty() ? address : shown;
  // The opener answers on its worker: the window is made on the main thread.
  opener_.open(url.toString(QUrl::FullyEncoded).toStdString(),
               [main = &main_, weak = std::weak_ptr(self_), copied, mail](std::optional<UrlOpenError> error) {
                 // Success ends here, so a dialog left from an earlier failure stays open.
                 if (!error) return;
                 main->post([weak, copied, mail, error = std::move(*error)] {
                   // Locked only on the main thread, where the destructor runs too, so the opener
                   // cannot go away between this test and the call.
                   if (auto self = weak.lock()) (*self)->said(copied, mail, error);
                 });
               });
}

void AddressOpener::said(const QString& shown, bool mail, const UrlOpenError& error) {
  // The old dialog is deleted later, from the event loop; unopened_ moves to the new one at once.
  if (unopened_) unopened_->close();
  unopened_ = new UnopenedAddressDialog(shown, mail, error, clipboard_);
  unopened_->adjustSize();
  placeOnScreen(*unopened_, windows_, Placement::kCentred);
  bringToFront(*unopened_);
}

}  // namespace ferrow::app
