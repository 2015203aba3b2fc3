/*
 * Builds a page with a data statement, two buttons and an outcome line, and puts index deletion
 * and rebuilding behind a confirmation. A click asks confirm_, and only a yes passes the request
 * to indexer_ together with a completion made by showOutcome(). That completion later writes an
 * error, the path of a moved file or the success text to message_.
 */
#include "app/settings/privacy_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/form.h"
#include "app/settings/index_maintenance.h"
#include "app/shell/app_updater.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

// Shows the outcome on `line`, unless the tab is gone by then: `success`,
// or `setAside` with the path a damaged file was moved to.
IndexMaintenance::Completion showOutcome(QLabel* line, const char* success, const char* setAside) {
  // The QPointer turns null when the label is destroyed, so a late completion does nothing. The
  // two texts are kept as bare pointers and read only when the outcome arrives, so callers must
  // pass string literals or other text that lives as long.
  return [line = QPointer<QLabel>(line), success, setAside](CoreResult<WipeResult> wiped) {
    if (!line) return;
    if (!wiped) {
      line->setText(QString::fromStdString(description(wiped.error())));
    } else if (wiped->setAside) {
      // The text needs a %1, in its translations too, or the path is not shown.
      line->setText(localized(setAside).arg(QString::fromStdString(*wiped->setAside)));
    } else {
      line->setText(localized(success));
    }
    line->setVisible(true);
  };
}

}  // namespace

PrivacyTab::PrivacyTab(IndexMaintenance& indexer, const AppUpdater& updater, Confirm confirm, QWidget* parent)
    : QWidget(parent), indexer_(indexer), confirm_(std::move(confirm)) {
  auto* page = new FormPage(this);
  auto* rows = page->addSection("Your data");
  // The statement is picked once, while the tab is built: with an update controller it names the
  // update server, without one it says that no server is contacted. The updater is not kept, so a
  // later change to it would not alter the text.
  rows->addWidget(makeCaption(
      updater.controller()
          ? localized("Everything Ferrow indexes stays on this computer, in a database only your account can read. "
                      "There are no accounts and no telemetry. "
                      "The only server Ferrow contacts is its update server, to check for updates. "
                      "Update checks can be turned off in General.")
          : localized("Everything Ferrow indexes stays on this computer, in a database only your account can read. "
                      "There are no accounts and no telemetry. "
                      "This build contacts no server at all."),
      page->content()));

  auto* buttons = new QHBoxLayout;
  auto* deleteButton = makeButton("Delete Index…", page->content());
  deleteButton->setObjectName("deleteIndex");
  auto* rebuildButton = makeButton("Rebuild Index…", page->content());
  rebuildButton->setObjectName("rebuildIndex");
  buttons->addWidget(deleteButton);
  buttons->addWidget(rebuildButton);
  buttons->addStretch(1);
  rows->addLayout(buttons);

  // Empty and hidden until the first outcome, so it takes no room under the buttons before then.
  message_ = makeCaption({}, page->content());
  message_->setObjectName("outcome");
  message_->setVisible(false);
  rows->addWidget(message_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);

  connect(deleteButton, &QPushButton::clicked, this, &PrivacyTab::deleteIndex);
  connect(rebuildButton, &QPushButton::clicked, this, &PrivacyTab::rebuildIndex);
}

// The answer comes back as a bool, so nothing is asked of indexer_ before the user has decided. An
// earlier outcome stays on the line until the new completion replaces it.
void PrivacyTab::deleteIndex() {
  const bool confirmed = confirm_(
      this, {.title = localized("Delete the index?"),
             .message = localized("All indexed file names and contents are removed. Search results stay empty "
                                  "until you rebuild the index."),
             .action = localized("Delete"),
             .destructive = true});
  if (confirmed) {
    indexer_.wipe(showOutcome(message_, "Index deleted.",
                              "The index was damaged: it was moved to %1 and a new, empty index was made."));
  }
}

// Same flow as deleteIndex(), but the confirmation is not marked destructive. The success text
// speaks of work in the background, so it does not mean that the scan has finished.
void PrivacyTab::rebuildIndex() {
  const bool confirmed =
      confirm_(this, {.title = localized("Rebuild the index?"),
                      .message = localized("The index is deleted and every location is scanned again."),
                      .action = localized("Rebuild"),
                      .destructive = false});
  if (confirmed) {
    indexer_.rebuild(showOutcome(message_, "Rebuilding in the background.",
                                 "The index was damaged: it was moved to %1. Rebuilding in the background."));
  }
}

}  // namespace ferrow::app
