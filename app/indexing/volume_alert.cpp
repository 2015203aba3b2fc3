/*
 * Asks about one drive at a time and queues the rest. ask() appends a question and shows one only
 * when no box is up. When the box finishes, its slot turns the clicked button into an answer, lets
 * go of the box, runs the callback and leaves the next question to a zero timer. box_ doubles as
 * the busy flag, so it must be empty before another question can show.
 */
#include "app/indexing/volume_alert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/shell/localized.h"

namespace ferrow::app {

VolumeAlert::VolumeAlert() : context_(std::make_unique<QObject>()) {}

VolumeAlert::~VolumeAlert() = default;

void VolumeAlert::ask(QString driveName, QString usedSize, Answered answered) {
  waiting_.push_back({std::move(driveName), std::move(usedSize), std::move(answered)});
  if (!box_) showNext();
}

void VolumeAlert::showNext() {
  if (waiting_.empty()) return;
  Question q = std::move(waiting_.front());
  waiting_.pop_front();

  box_ = std::make_unique<QMessageBox>();
  QMessageBox& box = *box_;
  // The drive's name comes from outside: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Question);
  box.setText(localized("Search the drive \"%1\"?").arg(q.driveName));
  box.setInformativeText(localized("It holds %1 of files. The first scan reads the whole drive, which can take hours. "
                            "Ferrow scans external drives gently and skips build folders.")
                             .arg(q.usedSize));
  // The label exists only once setInformativeText() has made it, so this lookup has to come after.
  if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  QPushButton* search = box.addButton(localized("Search This Drive"), QMessageBox::AcceptRole);
  QPushButton* notNow = box.addButton(localized("Not Now"), QMessageBox::RejectRole);
  QPushButton* never = box.addButton(localized("Never for This Drive"), QMessageBox::DestructiveRole);
  box.setDefaultButton(search);
  box.setEscapeButton(notNow);
  box.setWindowModality(Qt::ApplicationModal);

  QObject::connect(&box, &QMessageBox::finished, &box,
                   [this, search, never, answered = std::move(q.answered)](int) {
                     QAbstractButton* clicked = box_->clickedButton();
                     // Escape counts as the Not Now button, and a box closed with no button
                     // clicked also gives kNotNow.
                     const VolumeAnswer answer = clicked == search  ? VolumeAnswer::kSearch
                                                 : clicked == never ? VolumeAnswer::kNever
                                                                    : VolumeAnswer::kNotNow;
                     // The box goes once this slot has returned.
                     box_.release()->deleteLater();
                     // box_ is already empty here, so an ask() from inside the callback shows the
                     // front question at once; the timer then finds box_ set and does nothing.
                     answered(answer);
                     QTimer::singleShot(0, context_.get(), [this] {
                       if (!box_) showNext();
                     });
                   });
  box.show();
  box.raise();
  box.activateWindow();
}

}  // namespace ferrow::app
