/*
 * Builds the tab's widgets once and from then on sets them from the model's state. The constructor
 * lays out three sections and keeps pointers to the widgets that change; render() then reads the
 * whole state and sets them all, without tracking what is different. It runs once at the end of
 * construction, and again on model changes and palette changes. Clicks travel the other way: the
 * refresh button calls the model directly, the two switch buttons only after the confirmation
 * callback has agreed, and the result returns through the observer.
 */
#include "app/settings/spotlight_tab.h"

#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>

#include "app/platform/keyboard_settings.h"
#include "app/settings/form.h"
#include "app/settings/spotlight_tab_model.h"
#include "app/shell/app_settings.h"
#include "app/shell/brand.h"
#include "app/shell/hot_key_config.h"
#include "app/shell/localized.h"

namespace ferrow::app {

namespace {

QProgressBar* makeSpinner(const char* name, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 0);  // indeterminate
  bar->setTextVisible(false);
  bar->setFixedSize(40, 8);
  return bar;
}

QFont headline(QFont font) {
  font.setBold(true);
  return font;
}

// The number sits in a column of fixed width, so the titles of all steps start at the same place
// whatever digit stands before them. The text column has the stretch and takes the remaining
// width, which the wrapping detail text needs.
QWidget* step(int number, const QString& title, const QString& detail, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* columns = new QHBoxLayout(row);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(10);
  auto* numberLabel = makeText(localized("%1").arg(number), row);
  numberLabel->setFont(headline(numberLabel->font()));
  numberLabel->setFixedWidth(18);
  numberLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = makeText(title, row);
  titleLabel->setFont(headline(titleLabel->font()));
  auto* detailLabel = makeText(detail, row);
  detailLabel->setWordWrap(true);
  detailLabel->setFont(Brand::calloutFont(detailLabel->font()));
  tintSecondary(*detailLabel);
  texts->addWidget(titleLabel);
  texts->addWidget(detailLabel);
  columns->addWidget(numberLabel, 0, Qt::AlignTop);
  columns->addLayout(texts, 1);
  return row;
}

}  // namespace

SpotlightTab::SpotlightTab(SpotlightTabModel& model, AppSettings& settings, KeyboardSettings& keyboard,
                           Confirm confirm, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings), keyboard_(keyboard), confirm_(std::move(confirm)) {
  page_ = new FormPage(this);
  // All three sections must be built before render() runs, because it uses the pointers they fill
  // without testing them for null.
  addStepsSection(*page_);
  addStateSection(*page_);
  addSwitchSection(*page_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page_);

  render();
  // The state handed to the observer is ignored, since render() reads model_.state() itself; that
  // lets the palette change use the same path. The subscription is a member, so it is destroyed
  // before the QWidget base deletes the child widgets that render() touches.
  observed_ = model_.observe([this](const SpotlightTabModel::State&) { render(); });
}

void SpotlightTab::addStepsSection(FormPage& page) {
  QWidget* content = page.content();
  auto* rows = page.addSection("Replace your desktop's search in three steps");
  rows->setSpacing(10);
  // addSection() returns the layout, and the group box is reached as that layout's parent. The
  // cast is not checked at run time: it holds only while the parent is a QGroupBox, the type
  // render() needs to change the title.
  steps_ = static_cast<QGroupBox*>(rows->parentWidget());
  steps_->setObjectName("steps");
  // The shown text and the values the button stores below both come from kSuperSpace, so changing
  // that constant changes the instructions and the action together.
  const QString superSpace = kSuperSpace.displayString();
  rows->addWidget(step(1, localized("Use Ferrow for a few days."),
                       localized("Keep your desktop's search as it is while you get used to the three columns. Nothing "
                                 "below is needed to start."),
                       content));
  rows->addWidget(step(2, localized("Give Ferrow the %1 shortcut.").arg(superSpace),
                       localized("In your desktop's keyboard settings, remove %1 from any shortcut that uses it. Then "
                                 "set Ferrow's shortcut to %1 in the General tab.")
                           .arg(superSpace),
                       content));
  auto* buttons = new QHBoxLayout;
  // The left margin lines the buttons up with the step texts: 18 for the number column plus 10 for
  // the spacing in step() makes 28. Change it together with those two.
  buttons->setContentsMargins(28, 0, 0, 0);
  auto* openShortcuts = makeButton("Open Keyboard Shortcuts", content);
  openShortcuts->setObjectName("openKeyboardShortcuts");
  // Asked once, while the tab is being built; render() does not look at it again.
  openShortcuts->setVisible(keyboard_.available());
  auto* useSuperSpace = new QPushButton(localized("Use %1").arg(superSpace), content);
  useSuperSpace->setObjectName("useSuperSpace");
  buttons->addWidget(openShortcuts);
  buttons->addWidget(useSuperSpace);
  buttons->addStretch(1);
  rows->addLayout(buttons);
  // Kept in a member because render() hides this step when there is no indexer to turn off.
  stepThree_ = step(3, localized("Turn off your desktop's file indexer below."),
                    localized("Your desktop's file indexer keeps its own index of your files, running in the "
                              "background. Turning it off saves the processor time, disk activity and battery it "
                              "uses, and your computer stays more responsive. You can turn it back on with one "
                              "click."),
                    content);
  stepThree_->setObjectName("stepThree");
  rows->addWidget(stepThree_);

  connect(openShortcuts, &QPushButton::clicked, this, [this] { keyboard_.open(); });
  connect(useSuperSpace, &QPushButton::clicked, this, [this] {
    settings_.setHotKeyCode(kSuperSpace.keyCode);
    settings_.setHotKeyModifiers(kSuperSpace.modifiers);
  });
}

void SpotlightTab::addStateSection(FormPage& page) {
  QWidget* content = page.content();
  auto* section = page.addSection("Your desktop's file indexer");
  auto* statusRow = new QHBoxLayout;
  statusProgress_ = makeSpinner("statusProgress", content);
  // The sign and the status text start empty; the first render() fills them before the constructor
  // returns.
  statusSign_ = makeText({}, content);
  status_ = makeText({}, content);
  status_->setObjectName("status");
  statusRow->addWidget(statusSign_);
  statusRow->addWidget(status_);
  statusRow->addWidget(statusProgress_);
  statusRow->addStretch(1);
  section->addLayout(statusRow);

  // The entry rows get a widget and a layout of their own, so render() can empty that layout
  // completely without touching the status line or the refresh button.
  rows_ = new QWidget(content);
  rows_->setObjectName("indexerRows");
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  section->addWidget(rows_);

  refresh_ = makeButton("Refresh", content);
  refresh_->setObjectName("refresh");
  section->addWidget(refresh_, 0, Qt::AlignLeft);
  connect(refresh_, &QPushButton::clicked, this, [this] { model_.reload(); });
}

void SpotlightTab::addSwitchSection(FormPage& page) {
  QWidget* content = page.content();
  auto* section = page.addSection();
  // The box around the whole section, so that one setVisible() in render() takes the caption, both
  // buttons and the outcome lines with it.
  switchSection_ = section->parentWidget();
  switchSection_->setObjectName("switchSection");
  section->addWidget(makeCaption(
      localized("Ferrow works without your desktop's file indexer. Turning it off frees the resources it uses, but "
                "it may affect search in the file manager and other programs that rely on its index. Ferrow finds "
                "applications, file names and the text inside documents. Photos are found by file name. Ferrow "
                "changes only settings of your own account, never the system's, and you can restore the original "
                "configuration with one click."),
      content));

  auto* buttons = new QHBoxLayout;
  turnOff_ = makeButton("Turn Off Desktop File Indexing…", content);
  turnOff_->setObjectName("turnOff");
  turnBackOn_ = makeButton("Turn Desktop File Indexing Back On…", content);
  turnBackOn_->setObjectName("turnBackOn");
  switchProgress_ = makeSpinner("switchProgress", content);
  buttons->addWidget(turnOff_);
  buttons->addWidget(turnBackOn_);
  buttons->addWidget(switchProgress_);
  buttons->addStretch(1);
  section->addLayout(buttons);

  busyText_ = makeCaption({}, content);
  busyText_->setObjectName("busyText");
  section->addWidget(busyText_);

  // The tick and its text share one parent, so they appear and disappear together and
  // revealNewOutcome() can scroll to them as one line.
  good_ = new QWidget(content);
  good_->setObjectName("good");
  auto* goodRow = new QHBoxLayout(good_);
  goodRow->setContentsMargins(0, 0, 0, 0);
  auto* check = makeText(QStringLiteral("✓"), good_);
  goodText_ = makeText({}, good_);
  goodText_->setObjectName("goodText");
  for (auto* label : {check, goodText_}) {
    label->setFont(Brand::calloutFont(label->font()));
    tint(*label, goodGreen());
  }
  goodRow->addWidget(check);
  goodRow->addWidget(goodText_, 1);
  section->addWidget(good_);

  message_ = makeCaption({}, content);
  message_->setObjectName("message");
  tint(*message_, warningOrange());
  section->addWidget(message_);

  connect(turnOff_, &QPushButton::clicked, this, &SpotlightTab::confirmTurnOff);
  connect(turnBackOn_, &QPushButton::clicked, this, &SpotlightTab::confirmTurnBackOn);
}

void SpotlightTab::render() {
  const auto& state = model_.state();
  // Rows kept from an earlier read count as known, even if the latest read found no indexer. With
  // noIndexer true and one old row, `none` is false, so the third step and the switch section stay
  // visible.
  const bool known = !state.states.empty();
  const bool on = model_.indexingOn();
  // With none installed there is nothing to turn off or back on.
  const bool none = state.noIndexer && !known;
  steps_->setTitle(none ? localized("Replace your desktop's search in two steps")
                        : localized("Replace your desktop's search in three steps"));
  stepThree_->setVisible(!none);
  switchSection_->setVisible(!none);

  statusProgress_->setVisible(state.checking);
  statusSign_->setVisible(known);
  // One enabled entry is enough for ON: with one entry on and another off, the sign is filled and
  // orange, the text says ON, and turning off is the action offered.
  statusSign_->setText(on ? QStringLiteral("●") : QStringLiteral("○"));
  tint(*statusSign_, on ? warningOrange() : goodGreen());
  // Starts from the tab's own font and not the label's, so the bold type disappears again when the
  // state is no longer known.
  status_->setFont(known ? headline(font()) : font());
  // A known state wins over a running check: a refresh keeps the ON or OFF text and just adds the
  // spinner. The checking text appears only while there are no rows at all.
  if (known) {
    status_->setText(on ? localized("Desktop file indexing is ON") : localized("Desktop file indexing is OFF"));
  } else if (state.checking) {
    status_->setText(localized("Checking the file indexer…"));
  } else {
    status_->setText(state.noIndexer
                         ? localized("No desktop file indexer is installed, so nothing competes with Ferrow.")
                         : localized("The file indexer's state could not be read."));
  }
  setTextColor(*status_, known ? palette().color(QPalette::WindowText) : Brand::secondaryText(palette()));

  // takeAt() hands over the layout item, which the unique_ptr deletes, but deleting an item does
  // not delete its widget. The widget is therefore released separately, through the event loop.
  // The loop ends when takeAt() returns null on the empty layout.
  while (std::unique_ptr<QLayoutItem> item{rowsLayout_->takeAt(0)}) {
    if (auto* widget = item->widget()) widget->deleteLater();
  }
  for (const auto& entry : state.states) {
    auto* row = new QWidget(rows_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(makeText(entry.volume, row));
    line->addStretch(1);
    auto* shown = makeText(entry.enabled ? localized("Indexing on") : localized("Indexing off"), row);
    tintSecondary(*shown);
    line->addWidget(shown);
    rowsLayout_->addWidget(row);
  }

  // The model's run() does not test for a switch already under way, so disabling the buttons while
  // busy is what keeps a second one from being started here.
  refresh_->setEnabled(!state.busy);
  turnOff_->setVisible(on);
  turnOff_->setEnabled(!state.busy);
  // Exactly one of the two switch buttons is visible. With no rows `on` is false, so this is the
  // one shown, and the test of `known` below keeps it disabled until there is a state to act on.
  turnBackOn_->setVisible(!on);
  turnBackOn_->setEnabled(!state.busy && known);
  switchProgress_->setVisible(state.busy);
  busyText_->setVisible(state.busy);
  busyText_->setText(state.busyText);
  good_->setVisible(state.good.has_value());
  goodText_->setText(state.good.value_or(QString()));
  message_->setVisible(state.message.has_value());
  message_->setText(state.message.value_or(QString()));
  // Has to come last: it picks its line by which ones are hidden, and the calls above have just
  // decided that.
  revealNewOutcome();
}

// The busy text and the outcome sit under the buttons, at the foot of a
// page taller than the window: each new one is scrolled into view.
void SpotlightTab::revealNewOutcome() {
  const auto& state = model_.state();
  auto shown = std::tuple(state.busy, state.good, state.message);
  // render() also runs for reads and palette changes. Those leave these three values alone and
  // return here, so the page does not jump while the user is scrolling. The same error twice in a
  // row still counts as new, because run() sets busy and clears the message in between.
  if (shown == revealed_) return;
  revealed_ = std::move(shown);
  // An outcome comes before the busy text, and just the first line not hidden is brought into
  // view. isHidden() asks about the line itself, whereas isVisible() would also be false while the
  // tab is not on screen. When everything has been cleared, nothing scrolls.
  for (QWidget* line : std::initializer_list<QWidget*>{message_, good_, busyText_}) {
    if (!line->isHidden()) {
      page_->bringIntoView(line);
      return;
    }
  }
}

void SpotlightTab::confirmTurnOff() {
  // The callback's answer is needed before the model is touched; a refusal leaves the state and
  // the last outcome as they were.
  const bool confirmed = confirm_(
      this, {.title = localized("Turn off desktop file indexing?"),
             .message = localized("This turns off your desktop's file indexer for your account. Search in the file "
                                  "manager and other features that use it may be affected until you restore it."),
             .action = localized("Turn Off"),
             .destructive = true});
  if (confirmed) model_.turnOff();
}

void SpotlightTab::confirmTurnBackOn() {
  const bool confirmed = confirm_(
      this, {.title = localized("Turn desktop file indexing back on?"),
             .message = localized("Your desktop's file indexer is turned back on as it was before you turned it off."),
             .action = localized("Turn On"),
             .destructive = false});
  if (confirmed) model_.turnBackOn();
}

void SpotlightTab::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // render() works out the status and row colours from the current palette, so they would keep the
  // old theme's values without another pass.
  if (event->type() == QEvent::PaletteChange) render();
}

void SpotlightTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reads again on every showing, so a change made outside the application while the tab was
  // hidden is picked up.
  model_.reload();
}

}  // namespace ferrow::app
