/*
 * Builds the diagnostics page once, then rewrites its texts whenever a published value changes.
 * build() creates the labels and keeps pointers to them; refresh() reads the whole current state
 * from model_ and indexer_, so it gives the same result whichever value triggered it. The lists
 * pass through setList(), which leaves an unchanged one alone. copyReport() gathers its facts from
 * the same sources rather than reading the labels back.
 */
#include "app/windows/diagnostics_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/error_line.h"
#include "app/shell/localized.h"
#include "app/windows/build_info.h"
#include "app/windows/text_styles.h"
#include "app/windows/wrapping_text.h"

namespace ferrow::app {

DiagnosticsView::DiagnosticsView(DiagnosticsModel& model, IndexerLines& indexer, Executor& main, QWidget* parent)
    : QWidget(parent), model_(model), indexer_(indexer), main_(main) {
  // build() has to come first, because refresh() writes through the pointers it sets. Filling the
  // page before subscribing means it does not depend on a first notification.
  build();
  refresh();
  // Generic because the observed values differ in type; the argument is ignored, since refresh()
  // reads everything itself. One sample that changes several figures may therefore run it several
  // times.
  const auto follow = [this](const auto&) { refresh(); };
  subscriptions_.push_back(model_.stats.observe(follow));
  subscriptions_.push_back(model_.error.observe(follow));
  subscriptions_.push_back(model_.memoryBytes.observe(follow));
  subscriptions_.push_back(model_.cpuPercent.observe(follow));
  subscriptions_.push_back(indexer_.status.observe(follow));
  subscriptions_.push_back(indexer_.scanFailure.observe(follow));
}

void DiagnosticsView::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(16);

  errorLine_ = new ErrorLine(QString(), this);
  layout->addWidget(errorLine_);

  auto* copyRow = new QHBoxLayout;
  auto* copy = new QPushButton(localized("Copy Diagnostics"), this);
  copy->setObjectName(QStringLiteral("copy"));
  connect(copy, &QPushButton::clicked, this, &DiagnosticsView::copyReport);
  copied_ = plainLabel(localized("Copied"), this);
  copied_->setObjectName(QStringLiteral("copied"));
  copied_->setVisible(false);
  showAsSecondary(*copied_, *this);
  copyRow->addWidget(copy);
  copyRow->addWidget(copied_);
  copyRow->addStretch(1);
  layout->addLayout(copyRow);

  QVBoxLayout* rows = nullptr;
  // Each addSection() call points `rows` at a new layout, so the addRow() calls after it fill the
  // section opened last. Moving a row past such a call moves it to another section.
  addSection(*layout, "Index", rows);
  files_ = addRow(*rows, "Files");
  dirs_ = addRow(*rows, "Folders");
  apps_ = addRow(*rows, "Applications");
  database_ = addRow(*rows, "Database size");
  scan_ = addRow(*rows, "Scan");

  addSection(*layout, "Content indexing", rows);
  indexed_ = addRow(*rows, "Indexed");
  pending_ = addRow(*rows, "Pending");
  cloudOnly_ = addRow(*rows, "Cloud-only, skipped");
  tooLarge_ = addRow(*rows, "Too large, skipped");
  errors_ = addRow(*rows, "Errors");
  status_ = addRow(*rows, "Status");

  addSection(*layout, "This process", rows);
  memory_ = addRow(*rows, "Memory");
  cpu_ = addRow(*rows, "CPU");

  roots_ = addList(*layout, "Indexed locations");
  exclusions_ = addList(*layout, "Excluded locations");
  recentErrors_ = addList(*layout, "Recent errors");
  layout->addStretch(1);
}

void DiagnosticsView::addSection(QVBoxLayout& layout, const char* title, QVBoxLayout*& rows) {
  rows = new QVBoxLayout;
  rows->setSpacing(4);
  auto* heading = plainLabel(localized(title), this);
  heading->setFont(headlineFont(heading->font()));
  rows->addWidget(heading);
  layout.addLayout(rows);
}

// The untranslated label becomes the row's object name, which therefore stays the same in every
// language. Name and value share one wrapper widget so that refresh() can hide them together.
DiagnosticsView::Row DiagnosticsView::addRow(QVBoxLayout& rows, const char* label) {
  auto* row = new QWidget(this);
  row->setObjectName(QString::fromLatin1(label));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* name = plainLabel(localized(label), row);
  showAsSecondary(*name, *this);
  auto* value = plainLabel(QString(), row);
  value->setObjectName(QStringLiteral("value"));
  line->addWidget(name);
  line->addStretch(1);
  line->addWidget(value);
  rows.addWidget(row);
  return {row, value};
}

// The entries get a box of their own, apart from the heading, in which setList() can find them by
// name. The box starts with "None" showing and an empty item list; the two must agree, because
// setList() returns early when the first list it gets is empty.
DiagnosticsView::List DiagnosticsView::addList(QVBoxLayout& layout, const char* title) {
  QVBoxLayout* section = nullptr;
  addSection(layout, title, section);
  auto* box = new QWidget(this);
  box->setObjectName(QString::fromLatin1(title));
  auto* items = new QVBoxLayout(box);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(4);
  auto* none = plainLabel(localized("None"), box);
  none->setObjectName(QStringLiteral("none"));
  showAsSecondary(*none, *this);
  items->addWidget(none);
  section->addWidget(box);
  return {box, {}};
}

// Items are made anew only when the list changed, so a selection in them
// survives the refreshes every 2 seconds. A long path wraps inside its word
// rather than pushing the figures out of the window.
void DiagnosticsView::setList(List& list, std::vector<QString> items) {
  if (items == list.items) return;
  // Deleted at once, so the old entries have left the layout before new ones are added.
  // findChildren() returns a separate list of pointers, which the deletions do not disturb.
  for (WrappingText* old : list.box->findChildren<WrappingText*>(QStringLiteral("item"))) delete old;
  // The cast holds because addList() gives the box a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(list.box->layout());
  for (const QString& text : items) {
    auto* item = new WrappingText(text, list.box);
    item->setObjectName(QStringLiteral("item"));
    item->setFont(monospaceFont(11));
    layout->addWidget(item);
    item->show();  // a child added to a shown parent would only show later
  }
  list.box->findChild<QLabel*>(QStringLiteral("none"))->setVisible(items.empty());
  // Moved last, as the loop and the "None" test above still read `items`.
  list.items = std::move(items);
}

DiagnosticsFacts DiagnosticsView::facts() const {
  return {.version = appVersion(),
          .build = appBuild(),
          .system = systemDescription(),
          .stats = model_.stats.get().value_or(CoreStats{}),
          .statusText = indexer_.status.get(),
          .memoryBytes = model_.memoryBytes.get(),
          .cpuPercent = model_.cpuPercent.get(),
          .statsError = model_.error.get().value_or(std::string()),
          .statsRead = model_.stats.get().has_value(),
          .scanFailure = indexer_.scanFailure.get()};
}

void DiagnosticsView::refresh() {
  const std::optional<std::string>& error = model_.error.get();
  errorLine_->setVisible(error.has_value());
  errorLine_->setText(QString::fromStdString(error.value_or(std::string())));

  const CoreStats stats = model_.stats.get().value_or(CoreStats{});
  // A failure is not an empty index: no figure is made up before one is read.
  const bool unknown = !model_.stats.get() && error;
  // An error with no earlier reply turns the counts into dashes; an error after a good reply
  // leaves the older figures standing under the error line.
  const auto count = [unknown](int64_t n) { return unknown ? QStringLiteral("\u2014") : groupedCount(n); };
  files_.value->setText(count(stats.files));
  dirs_.value->setText(count(stats.dirs));
  apps_.value->setText(count(stats.apps));
  // count(0) is called only when `unknown` is true, so it gives the dash and the 0 is never shown.
  database_.value->setText(unknown ? count(0) : fileSizeText(stats.dbBytes));
  const std::string& scanFailure = indexer_.scanFailure.get();
  // A running scan takes precedence over an earlier failure. With neither, the text is
  // "incomplete: " and nothing more, but the row is then hidden below.
  scan_.value->setText(stats.scanInProgress ? localized("in progress")
                                            : localized("incomplete: %1").arg(QString::fromStdString(scanFailure)));
  scan_.row->setVisible(stats.scanInProgress || !scanFailure.empty());

  indexed_.value->setText(count(stats.contentIndexed));
  pending_.value->setText(count(stats.contentPending));
  cloudOnly_.value->setText(count(stats.cloudOnly));
  tooLarge_.value->setText(count(stats.tooLarge));
  errors_.value->setText(count(stats.errors));
  status_.value->setText(QString::fromStdString(indexer_.status.get()));
  status_.row->setVisible(!indexer_.status.get().empty());

  memory_.value->setText(memorySizeText(model_.memoryBytes.get()));
  cpu_.value->setText(cpuPercentText(model_.cpuPercent.get()));

  setList(roots_, listTexts(stats.roots));
  setList(exclusions_, listTexts(stats.exclusions));
  setList(recentErrors_, listTexts(stats.recentErrors));
}

// Each press shows "Copied" and hides it 2 seconds later; a later press
// cancels no earlier reset.
void DiagnosticsView::copyReport() {
  // Fills the clipboard used by explicit paste and leaves the mouse selection alone.
  QGuiApplication::clipboard()->setText(diagnosticsReport(facts()), QClipboard::Clipboard);
  copied_->setVisible(true);
  // The view may be gone when this task runs. It holds just the label, through a QPointer that is
  // null once the label is destroyed, and does not capture `this`.
  main_.postAfter(kCopiedFor, [label = QPointer<QLabel>(copied_)] {
    if (label) label->setVisible(false);
  });
}

}  // namespace ferrow::app
