/*
 * Builds the launcher panel's widgets and keeps them in step with the search model and the
 * indexer. Control runs in a loop: typing, the clear button and the suggestion link set the
 * model's query, the model's signals come back through SearchModelObject, and the handlers here
 * refresh the widgets from the model's state. updateStatus is where the model, the columns'
 * failures, the indexer and a rebuild's outcome meet, so several signals and the indexer's
 * observer lead to it. The per-column arrays are indexed by raw(ColumnID). The constructor creates
 * the widgets first and connects afterwards, because the handlers use the widget pointers without
 * null checks.
 */
#include "app/launcher/launcher_view.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

#include <utility>

#include "app/launcher/indexer_status.h"
#include "app/launcher/launcher_style.h"
#include "app/windows/text_styles.h"
#include "app/launcher/launcher_symbols.h"
#include "app/launcher/launcher_texts.h"
#include "app/launcher/result_column_view.h"
#include "app/launcher/search_model_object.h"
#include "app/shell/brand.h"
#include "app/shell/localized.h"
#include "app/shell/main_menu.h"

namespace ferrow::app {
namespace {

constexpr int kSearchInsetX = 16, kSearchInsetY = 12, kSearchRowGap = 4, kSearchItemGap = 10;
constexpr int kMagnifierPx = 20, kFieldPx = 24, kClearPx = 16, kMenuPx = 18;
constexpr int kRulePx = 2;
constexpr int kFooterInsetX = 12, kFooterInsetY = 6, kProductGap = 10;
// Fractions from 0 to 1. The first is a mixing amount for mixed(); the others are opacities of the
// accent colour, passed to withAlpha().
constexpr qreal kMaterialAccent = 0.07, kBandTopAccent = 0.26, kBandBottomAccent = 0.05, kBorderAccent = 0.35;

// Blends each channel linearly: 0 gives `base`, 1 gives `over`. A base channel of 1.0 under an
// accent channel of 0.0 at 0.07 becomes 0.93. The alpha of both inputs is dropped, so the result
// is opaque.
QColor mixed(const QColor& base, const QColor& over, qreal amount) {
  return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - amount) + over.redF() * amount),
                          static_cast<float>(base.greenF() * (1 - amount) + over.greenF() * amount),
                          static_cast<float>(base.blueF() * (1 - amount) + over.blueF() * amount));
}

// The 2 px rule under the search area: Brand.hi at the leading edge to
// Brand.lo at the trailing one.
class BrandRule final : public QWidget {
 public:
  explicit BrandRule(QWidget* parent) : QWidget(parent) { setFixedHeight(kRulePx); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool ltr = layoutDirection() != Qt::RightToLeft;
    // In a right-to-left layout the gradient's start moves to x = width(), so colour stop 0 stays
    // at the leading edge.
    QLinearGradient gradient(ltr ? 0 : width(), 0, ltr ? width() : 0, 0);
    gradient.setColorAt(0, Brand::hi());
    gradient.setColorAt(1, Brand::lo());
    QPainter(this).fillRect(rect(), gradient);
  }
};

// A fixed width sets the minimum and the maximum together. Expanding must therefore lift the
// maximum again, or the pane would stay pinned at its collapsed width.
void constrainPane(ResultColumnView& pane, bool collapsed) {
  if (collapsed) {
    pane.setFixedWidth(ResultColumnView::kCollapsedWidth);
  } else {
    pane.setMinimumWidth(ResultColumnView::kExpandedMinWidth);
    pane.setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

}  // namespace

LinkButton::LinkButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // A click on the link must not take the keyboard away from the query field.
  setFocusPolicy(Qt::NoFocus);
  setFont(Brand::captionFont(font()));
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont underlined = font();
  underlined.setUnderline(true);
  painter.setFont(underlined);
  painter.setPen(palette().color(QPalette::Link));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

LauncherView::LauncherView(SearchModel& model, IndexerStatus& indexer, LauncherViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), indexer_(indexer), services_(std::move(services)),
      object_(new SearchModelObject(model, this)) {
  setMinimumSize(kMinWidth, kMinHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);  // the border stays visible around the children
  layout->setSpacing(0);
  layout->addWidget(buildSearchArea());
  layout->addWidget(new BrandRule(this));

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  const RowServices rows{services_.icons, services_.workspace, services_.home};
  for (ColumnID c : kAllColumns) {
    auto* pane = new ResultColumnView(c, *object_, rows, splitter_);
    columns_[static_cast<size_t>(raw(c))] = pane;
    splitter_->addWidget(pane);
    // Remembers the state that the pane's width was set for, so that updatePaneWidth can tell a
    // real collapse or expansion from other column changes.
    collapsed_[static_cast<size_t>(raw(c))] = model_.column(c).collapsed;
    constrainPane(*pane, model_.column(c).collapsed);
  }
  // QSplitter lowers each pane it takes, which would list the columns last
  // first to a screen reader. Raised back in order; then the handles, which
  // stay above the panes for their grab area wider than the line they draw.
  for (ResultColumnView* pane : columns_) {
    pane->raise();
    connect(pane->list(), &QListView::clicked, this, &LauncherView::announceSelection);
  }
  for (int i = 0; i < splitter_->count(); ++i) splitter_->handle(i)->raise();
  layout->addWidget(splitter_, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  layout->addWidget(buildFooter());

  // The callback uses labels from both the search area and the footer, so it is registered only
  // after both have been built.
  followPalette(*this, [this](const QPalette& palette) {
    const QColor secondary = Brand::secondaryText(palette);
    setTextColor(*hints_, secondary);
    setTextColor(*status_, secondary);
    setTextColor(*product_, palette.color(QPalette::Highlight));
    magnifier_->setPixmap(tintedSymbol(Symbol::kSearch, kMagnifierPx, palette.color(QPalette::Highlight),
                                       devicePixelRatioF()));
  });

  connect(object_, &SearchModelObject::queryChanged, this, &LauncherView::queryChanged);
  connect(object_, &SearchModelObject::suggestionChanged, this, &LauncherView::suggestionChanged);
  connect(object_, &SearchModelObject::loadingChanged, this, &LauncherView::updateStatus);
  connect(object_, &SearchModelObject::noticeChanged, this, &LauncherView::updateStatus);
  connect(object_, &SearchModelObject::focusTokenChanged, this, &LauncherView::refocus);
  connect(object_, &SearchModelObject::columnChanged, this, &LauncherView::updatePaneWidth);
  connect(object_, &SearchModelObject::columnChanged, this, &LauncherView::updateStatus);  // a search that failed
  indexer_subscription_ = indexer_.observe([this] { updateStatus(); });
  // Signals report changes only, so the state the model already has is read once here.
  // queryChanged also runs updateStatus, which needs the columns and the footer to exist.
  queryChanged();
  suggestionChanged();
}

LauncherView::~LauncherView() = default;

QWidget* LauncherView::buildSearchArea() {
  search_area_ = new QWidget(this);
  auto* rows = new QVBoxLayout(search_area_);
  rows->setContentsMargins(kSearchInsetX, kSearchInsetY, kSearchInsetX, kSearchInsetY);
  rows->setSpacing(kSearchRowGap);

  auto* first = new QHBoxLayout;
  first->setSpacing(kSearchItemGap);
  magnifier_ = plainLabel({}, search_area_);
  magnifier_->setFixedSize(kMagnifierPx, kMagnifierPx);
  magnifier_->setAccessibleName(localized("Search"));
  field_ = new QLineEdit(search_area_);
  field_->setFrame(false);
  field_->setPlaceholderText(localized("Search applications, file names and contents"));
  field_->setAccessibleName(field_->placeholderText());  // a placeholder is no name to a screen reader
  QFont big = field_->font();
  big.setPixelSize(kFieldPx);
  field_->setFont(big);
  QPalette clear_base = field_->palette();
  // With a transparent base the field shows the accent band that paintEvent draws behind it.
  clear_base.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(clear_base);
  // Lets eventFilter see the field's input method events, from which composing_ is kept.
  field_->installEventFilter(this);
  clear_ = new SymbolButton(Symbol::kClear, kClearPx, &Brand::secondaryText, search_area_);
  // Clicking the button leaves the focus in the field, so the user can go on typing.
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setAccessibleName(localized("Clear the search"));
  first->addWidget(magnifier_);
  first->addWidget(field_, 1);
  first->addWidget(clear_);
  // Without commands menu_button_ and menu_ stay null, which openMenu and menuButtonHasFocus check
  // for.
  if (services_.commands) {
    // The panel has no menu bar: the application's commands are here.
    menu_button_ = new SymbolButton(Symbol::kMenu, kMenuPx, &Brand::secondaryText, search_area_);
    menu_button_->setObjectName(QStringLiteral("menuButton"));
    // Reached by Tab from the field, so that keyboard users need no menu bar.
    menu_button_->setFocusPolicy(Qt::TabFocus);
    menu_button_->setAccessibleName(localized("Ferrow menu"));
    menu_button_->setToolTip(localized("Settings, Help, Diagnostics and Quit"));
    menu_ = buildLauncherMenu(
        *services_.commands, [this] { return indexer_.isPausedByUser(); }, menu_button_);
    connect(menu_button_, &SymbolButton::clicked, this, &LauncherView::openMenu);
    first->addWidget(menu_button_);
  }
  rows->addLayout(first);

  suggestion_ = new LinkButton(search_area_);
  rows->addWidget(suggestion_, 0, Qt::AlignLeft);

  // textEdited fires for the user's edits but not for setText, so the text that queryChanged
  // writes into the field does not come back as a new query.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setQuery(text.toStdString()); });
  // Only the model is cleared here; the field empties when queryChanged finds that its text
  // differs.
  connect(clear_, &SymbolButton::clicked, this, [this] { model_.setQuery({}); });
  connect(suggestion_, &LinkButton::clicked, this, [this] {
    if (const auto& word = model_.suggestion()) model_.setQuery(*word);
  });
  return search_area_;
}

QWidget* LauncherView::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(kFooterInsetX, kFooterInsetY, kFooterInsetX, kFooterInsetY);
  const QFont caption = Brand::captionFont(font());
  hints_ = plainLabel(
      localized("\u2191 \u2193 Select   \u2190 \u2192 Change column   \u21B5 Open   Ctrl+\u21B5 Reveal   Ctrl+Y Quick Look   "
                "Ctrl+C Copy Path"),
      footer);
  hints_->setFont(caption);
  status_ = plainLabel({}, footer);
  status_->setFont(caption);
  rebuild_ = new LinkButton(footer);
  rebuild_->setText(localized("Rebuild Index"));
  rebuild_->setAccessibleName(rebuild_->text());
  // Hidden until updateStatus finds a damaged index.
  rebuild_->setVisible(false);
  connect(rebuild_, &LinkButton::clicked, this, &LauncherView::rebuildIndex);
  product_ = plainLabel(localized("Ferrow"), footer);
  QFont bold = caption;
  bold.setBold(true);
  product_->setFont(bold);
  row->addWidget(hints_);
  row->addStretch(1);
  row->addWidget(status_);
  row->addWidget(rebuild_);
  row->addSpacing(kProductGap);
  row->addWidget(product_);
  return footer;
}

// Selected text counts only while the field is its window's focus widget. Unlike hasFocus(),
// focusWidget() also names the field while the window is not the active one.
bool LauncherView::fieldHasSelectedText() const {
  return field_->hasSelectedText() && field_->window()->focusWidget() == field_;
}

QWidget* LauncherView::popover() const {
  for (const ResultColumnView* column : columns_) {
    if (QWidget* open = column->popover()) return open;
  }
  return nullptr;
}

void LauncherView::announceSelection() {
  const auto& sel = model_.selection();
  // Without a selection the accessibility focus stays where it was, and so does reader_on_row_.
  if (!sel) return;
  columnView(sel->column)->announceRow(sel->row);
  reader_on_row_ = true;
}

void LauncherView::queryChanged() {
  // The exchange clears the flag as it reads it, so the focus event is sent once after a move to a
  // row and not on every further keystroke.
  if (std::exchange(reader_on_row_, false)) {  // typing goes on in the field
    QAccessibleEvent event(field_, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
  const QString query = QString::fromStdString(model_.query());
  // After typing, the model's query equals the field's text and nothing is written. setText would
  // put the cursor at the end and drop the selection and the undo history, which would disturb an
  // edit in the middle of a word. After the clear button the texts differ, "abc" against "", and
  // the field is set.
  if (field_->text() != query) field_->setText(query);
  clear_->setVisible(!model_.query().empty());
  updateStatus();
}

void LauncherView::suggestionChanged() {
  const auto& word = model_.suggestion();
  // A missing word and an empty one are treated alike: the link loses its text and is hidden.
  const bool shown = word && !word->empty();
  // The word fills the text as its one argument: never read as a format.
  suggestion_->setText(shown ? localized("Did you mean \"%1\"?").arg(QString::fromStdString(*word)) : QString());
  suggestion_->setVisible(shown);
}

void LauncherView::updateStatus() {
  const std::optional<IndexFault> fault = indexer_.indexFault();
  // A missing fault also compares unequal to kDamaged. The message of a failed rebuild thus goes
  // as soon as the index is no longer damaged, and cannot reappear if it is damaged again later.
  if (fault != IndexFault::kDamaged) rebuildFailure_.clear();
  const bool failed =
      std::ranges::any_of(kAllColumns, [this](ColumnID c) { return model_.column(c).failure.has_value(); });
  QString text = statusLine(LauncherStatus{.query = model_.query(),
                                           .anyLoading = model_.isAnyLoading(),
                                           .pausedByUser = indexer_.isPausedByUser(),
                                           .pendingContent = indexer_.pendingContent(),
                                           .indexingStarted = indexer_.hasStarted(),
                                           .notice = model_.notice(),
                                           .searchFailed = failed,
                                           .fault = fault});
  // A message left at this point means that the index is still damaged, so the status line already
  // names the trouble and the separator has text before it.
  if (!rebuildFailure_.isEmpty()) {
    text += QStringLiteral("  \u00B7  ") + localized("Rebuilding failed: %1").arg(rebuildFailure_);
  }
  status_->setText(text);
  // While a rebuild runs the link is hidden, so that it cannot start a second one.
  rebuild_->setVisible(fault == IndexFault::kDamaged && !rebuilding_);
  for (ResultColumnView* column : columns_) column->setIndexingStarted(indexer_.hasStarted());
}

// The way out of a damaged index, where the user meets it. The outcome shows
// in the status line: the trouble goes once the new index is made.
void LauncherView::rebuildIndex() {
  // The flag is set and shown before the indexer is called. If the callback ran at once, its reset
  // of the flag would still come last.
  rebuilding_ = true;
  rebuildFailure_.clear();
  updateStatus();
  // The callback may come after the view is gone. The QPointer is null by then, and the outcome is
  // dropped.
  indexer_.rebuildIndex([view = QPointer<LauncherView>(this)](std::optional<std::string> failure) {
    if (!view) return;
    view->rebuilding_ = false;
    // Success gives an empty string, which updateStatus takes as nothing to add.
    view->rebuildFailure_ = QString::fromStdString(failure.value_or(std::string()));
    view->updateStatus();
    if (!failure) view->model_.searchAgain();  // the columns said the old index was damaged
  });
}

void LauncherView::updatePaneWidth(ColumnID c) {
  const auto at = static_cast<size_t>(raw(c));
  const bool collapsed = model_.column(c).collapsed;
  // columnChanged also comes for changes that leave the collapsed flag alone, such as a failed
  // search. Without this test each of them would reset an expanded pane's width, undoing what the
  // user set by dragging a handle.
  if (collapsed_[at] == collapsed) return;
  collapsed_[at] = collapsed;
  constrainPane(*columns_[at], collapsed);
  if (collapsed) return;
  // Back towards its ideal width; the splitter scales the sizes to fit.
  QList<int> sizes = splitter_->sizes();
  // The column's raw value serves as the splitter index. This holds only while the constructor
  // adds the panes in the order of their raw values.
  sizes[static_cast<qsizetype>(at)] = ResultColumnView::kExpandedIdealWidth;
  splitter_->setSizes(sizes);
}

// Below the button, its right edges aligned with the button's. A popup of a
// widget inside the panel, so the panel stays shown while it is open.
void LauncherView::openMenu() {
  if (!menu_) return;
  // The x offset is negative when the menu is wider than the button: a 24 px button and a 200 px
  // menu give -176, so the menu extends to the left.
  const QPoint below(menu_button_->width() - menu_->sizeHint().width(), menu_button_->height());
  menu_->popup(menu_button_->mapToGlobal(below));
}

bool LauncherView::menuButtonHasFocus() const {
  return menu_button_ && menu_button_->window()->focusWidget() == menu_button_;
}

void LauncherView::refocus() {
  reader_on_row_ = false;  // the field's own focus event says where it is
  field_->clearFocus();
  // The posted call may run after the view is destroyed, hence the QPointer to the field in place
  // of `this`.
  services_.main.post([field = QPointer<QLineEdit>(field_)] {
    if (field) field->setFocus(Qt::OtherFocusReason);
  });
}

void LauncherView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show sets the focus here; later the model's focus token asks for it through
  // refocus.
  if (!shown_once_) {
    shown_once_ = true;
    field_->setFocus(Qt::OtherFocusReason);
  }
}

void LauncherView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A column's popover is closed together with the panel, so it does not stay open over nothing.
  if (QWidget* open = popover()) open->close();
}

bool LauncherView::eventFilter(QObject* watched, QEvent* event) {
  // QLineEdit keeps the input method's marked text to itself.
  if (watched == field_ && event->type() == QEvent::InputMethod) {
    // Committing or cancelling a composition brings an event with an empty preedit string, which
    // ends the composing state. The event is only watched: the base class's result lets it go on
    // to the field.
    composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
  }
  return QWidget::eventFilter(watched, event);
}

// The body, away from the rounded corners and the border, takes plain fills
// (nearly every frame repaints only there); the rim is drawn antialiased
// only where it is dirty.
void LauncherView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QPalette& pal = palette();
  const QColor accent = pal.color(QPalette::Highlight);
  const QColor material = mixed(pal.color(QPalette::Window), accent, kMaterialAccent);
  // The layout's 1 px margin puts the search area at (1, 1); growing it by one pixel at the left,
  // top and right reaches the panel's edges. The bottom stays, as the brand rule follows there.
  const QRect band = search_area_->geometry().adjusted(-1, -1, 1, 0);  // out to the edges
  QLinearGradient gradient(band.topLeft(), band.bottomLeft());
  gradient.setColorAt(0, withAlpha(accent, kBandTopAccent));
  gradient.setColorAt(1, withAlpha(accent, kBandBottomAccent));

  const QRect r = rect();
  // Two overlapping rectangles form a cross that leaves out the corner squares and the 1 px
  // border. At 560 x 320 with radius 14 they are 532 x 318 at (14, 1) and 558 x 292 at (1, 14).
  const QRegion body =
      QRegion(r.adjusted(kCornerRadius, 1, -kCornerRadius, -1)) + QRegion(r.adjusted(1, kCornerRadius, -1, -kCornerRadius));
  const QRegion dirty = event->region();
  painter.setClipRegion(dirty & body);
  // The opaque material goes first, since the band's gradient is translucent and tints what lies
  // under it.
  painter.fillRect(r, material);
  painter.fillRect(band, gradient);
  const QRegion rim = dirty - body;
  if (rim.isEmpty()) return;

  painter.setClipRegion(rim);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // A 1 px pen is centred on its path. The half-pixel inset makes the straight edges cover exactly
  // one row or column of pixels instead of blurring over two.
  shape.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, material);
  QPainterPath band_shape;
  band_shape.addRect(band);
  // The band is cut to the rounded shape, or its upper corners would show outside the panel's
  // outline.
  painter.fillPath(shape.intersected(band_shape), gradient);
  painter.setPen(QPen(withAlpha(accent, kBorderAccent), 1));
  painter.drawPath(shape);
}

}  // namespace ferrow::app
