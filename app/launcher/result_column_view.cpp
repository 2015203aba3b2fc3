/*
 * Shows one column of search results as a view of the shared search model, which holds the rows,
 * the selection and the collapsed state. Clicks and menu actions go to that model, and its signals
 * come back to columnChanged and selectionChanged, which bring the widgets into line. The list
 * paints the model's selection through its delegate and repeats it in its own selection model for
 * accessibility. Rows can be replaced while a menu or popover is open, so those keep a copy of the
 * item or its id and not a row number.
 */
#include "app/launcher/result_column_view.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/launcher/item_info_popover.h"
#include "app/launcher/launcher_style.h"
#include "app/windows/text_styles.h"
#include "app/launcher/launcher_symbols.h"
#include "app/launcher/launcher_texts.h"
#include "app/launcher/result_list.h"
#include "app/launcher/search_model_object.h"
#include "app/launcher/spinner.h"
#include "app/platform/workspace.h"
#include "app/shell/brand.h"
#include "app/shell/localized.h"

namespace ferrow::app {
namespace {

constexpr int kHeaderSpacing = 6;
constexpr int kHeaderInsetCollapsed = 10, kHeaderInsetExpanded = 8, kHeaderInsetY = 6;
constexpr int kChevronFramePx = 14, kChevronPx = 12;
constexpr int kTitlePx = 12, kCountPx = 11;
constexpr int kEmptyInset = 12;
constexpr int kListInsetY = 2;

// The list of rows: transparent, no focus, no selection of its own, 2 px
// above and below the rows.
class RowListView final : public QListView {
 public:
  explicit RowListView(QWidget* parent) : QListView(parent) {
    setViewportMargins(0, kListInsetY, 0, kListInsetY);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);  // the user's clicks select through the model
    setAutoScroll(false);  // only a change of the model's selection scrolls
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
  }

 protected:
  // QListView would move the accessibility focus to every new current row,
  // also one selected for the user while he types; the launcher moves it
  // itself (LauncherView::announceSelection).
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    // Calls the base of QListView directly, which skips the focus event but keeps the rest of the
    // handling.
    QAbstractItemView::currentChanged(current, previous);
  }

  // Rows span the viewport: lay them out again when its width changes, also
  // when only a scroll bar came or went.
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      // The old and new widths are compared, so a change of height alone costs no new layout.
      if (resize->size().width() != resize->oldSize().width()) scheduleDelayedItemsLayout();
    }
    return QListView::viewportEvent(event);
  }
};

}  // namespace

// The order counts: the palette handler and columnChanged use the labels, the list and the
// divider, so these are built first. The closing columnChanged fills the column from the model's
// present state, as no signal will come for what happened before the connections were made.
ResultColumnView::ResultColumnView(ColumnID column, SearchModelObject& model, RowServices services, QWidget* parent)
    : QWidget(parent), column_(column), model_(model), services_(std::move(services)), rows_(new ResultListModel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildHeader();
  layout->addWidget(header_);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  divider_ = divider;
  layout->addWidget(divider_);

  empty_ = plainLabel({}, this);
  empty_->setWordWrap(true);  // a failure's message can be long
  empty_->setFont(Brand::captionFont(font()));
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty_->setContentsMargins(kEmptyInset, kEmptyInset, kEmptyInset, kEmptyInset);
  layout->addWidget(empty_);

  list_ = new RowListView(this);
  list_->setAccessibleName(column_title(column_));
  // Only content rows carry an excerpt, of one or two lines; every other
  // row has the same height, measured once instead of once per row.
  list_->setUniformItemSizes(column_ != ColumnID::contents);
  list_->setModel(rows_);
  // The delegate asks the model whether a row is selected each time it needs to know, so there is
  // no second copy of the selection to go stale in painting.
  list_->setItemDelegate(new ResultRowDelegate(services_.icons, services_.home, [this](int row) {
    const auto& sel = model_.model().selection();
    return sel && sel->column == column_ && sel->row == row;
  }, list_));
  // While the list is visible its stretch factor takes the spare height. When it is hidden, the
  // spacer after it takes over and keeps the header at the top.
  layout->addWidget(list_, 1);
  layout->addStretch(0);

  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { clicked(index.row()); });
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
    if (const ResultItem* item = itemAt(index.row())) model_.model().open(*item);
  });
  connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A right click below the last row hits no item and opens nothing. Opening the menu leaves the
    // selection as it is.
    const QModelIndex index = list_->indexAt(pos);
    if (!index.isValid()) return;
    if (QMenu* menu = rowMenu(index.row())) menu->popup(list_->viewport()->mapToGlobal(pos));
  });

  followPalette(*this, [this](const QPalette& palette) {
    setTextColor(*title_, palette.color(QPalette::Highlight));
    setTextColor(*count_, Brand::secondaryText(palette));
    setTextColor(*empty_, Brand::secondaryText(palette));
  });
  connect(&model_, &SearchModelObject::columnChanged, this, [this](ColumnID c) {
    if (c == column_) columnChanged();
  });
  // A new query concerns every column, even one whose rows stay the same, because the text for an
  // empty column depends on whether the query is blank.
  connect(&model_, &SearchModelObject::queryChanged, this, &ResultColumnView::columnChanged);
  connect(&model_, &SearchModelObject::selectionChanged, this, &ResultColumnView::selectionChanged);
  columnChanged();
}

ResultColumnView::~ResultColumnView() = default;

void ResultColumnView::buildHeader() {
  header_ = new QWidget(this);
  auto* row = new QHBoxLayout(header_);
  row->setSpacing(kHeaderSpacing);
  collapse_ = new SymbolButton(Symbol::kChevronDown, kChevronPx, &SymbolButton::textTint, header_);
  collapse_->setFocusPolicy(Qt::NoFocus);
  collapse_->setFixedWidth(kChevronFramePx);
  connect(collapse_, &SymbolButton::clicked, this, [this] {
    // Only the model is changed here. The chevron and the visible parts follow when it reports the
    // column as changed.
    model_.model().setCollapsed(column_, !model_.model().column(column_).collapsed);
  });
  title_ = plainLabel({}, header_);
  title_->setText(column_title(column_));
  title_->setFont(pixelFont(font(), kTitlePx, QFont::DemiBold));
  count_ = plainLabel({}, header_);
  count_->setFont(pixelFont(font(), kCountPx));
  spinner_ = new Spinner(header_);
  row->addWidget(collapse_);
  row->addWidget(title_);
  row->addWidget(count_);
  row->addWidget(spinner_);
  row->addStretch(1);
}

// The width depends on the collapsed state, so columnChanged ends with updateGeometry to make the
// surrounding layout ask again.
QSize ResultColumnView::sizeHint() const {
  const bool collapsed = model_.model().column(column_).collapsed;
  return {collapsed ? kCollapsedWidth : kExpandedIdealWidth, QWidget::sizeHint().height()};
}

// The common bounds check for row numbers from clicks, menus and the selection, which may be out
// of date. The pointer leads into the model's own items and is good only until the next setItems;
// whoever needs the item longer must copy it.
const ResultItem* ResultColumnView::itemAt(int row) const {
  const auto& items = rows_->items();
  if (row < 0 || row >= static_cast<int>(items.size())) return nullptr;
  return &items[static_cast<size_t>(row)];
}

QWidget* ResultColumnView::popover() const { return popover_.data(); }

// Only what changed is touched: this runs several times per keystroke.
void ResultColumnView::columnChanged() {
  const ColumnState& state = model_.model().column(column_);
  const bool collapsed = state.collapsed;
  rows_->setItems(state.items);
  // Has to follow setItems, because the selected row is checked against, and its index made from,
  // the new rows.
  mirrorSelection();  // new rows come without it
  // The chevron, its names and the margins depend on nothing but the collapsed state, so they are
  // left alone on the frequent updates that change rows only.
  if (collapsed != shown_collapsed_) {
    shown_collapsed_ = collapsed;
    collapse_->setSymbol(collapsed ? Symbol::kChevronRight : Symbol::kChevronDown);
    collapse_->setToolTip(collapsed ? localized("Expand") : localized("Collapse"));
    // The tooltip alone would say "Collapse" three times over.
    const QString action = collapsed ? localized("Expand %1") : localized("Collapse %1");
    collapse_->setAccessibleName(action.arg(column_title(column_)));
    const int inset = collapsed ? kHeaderInsetCollapsed : kHeaderInsetExpanded;
    header_->layout()->setContentsMargins(inset, kHeaderInsetY, inset, kHeaderInsetY);
  }
  // A collapsed column keeps just its chevron; everything else in the header, the divider and the
  // body is hidden.
  title_->setVisible(!collapsed);
  count_->setVisible(!collapsed);
  count_->setText(countText(state.total));
  spinner_->setVisible(!collapsed && state.isLoading);
  divider_->setVisible(!collapsed);
  // A failed search says so: an error is never an empty answer.
  const bool blank = trim_query(model_.model().query()).empty();
  if (state.failure) {
    empty_->setText(failureText(*state.failure));
  } else {
    empty_->setText(indexing_started_ ? localized("No results") : localized("Not indexed yet"));
  }
  // The message needs an expanded column without rows that is not loading. A query of two spaces
  // is trimmed to blank and shows nothing, while "abc" without a match shows the text; a failure
  // is shown even for a blank query. Waiting for the loading to end keeps "No results" from
  // appearing too early.
  empty_->setVisible(!collapsed && state.items.empty() && (!blank || state.failure) && !state.isLoading);
  list_->setVisible(!collapsed && !state.items.empty());

  if (popover_) {
    // Compared by id, since the item may have moved to another row. The popover stays open as long
    // as its item is among the results.
    const bool still_there = std::ranges::any_of(state.items, [&](const ResultItem& i) { return i.id == popover_->itemId(); });
    if (!still_there) popover_->close();
  }
  updateGeometry();
}

// The whole viewport is repainted because both the row that lost the selection and the one that
// gained it must change. This happens before the early return, as a column that has just lost the
// selection to another one must drop its highlight too.
void ResultColumnView::selectionChanged() {
  list_->viewport()->update();
  mirrorSelection();
  const auto& sel = model_.model().selection();
  if (!sel || sel->column != column_ || !itemAt(sel->row)) return;
  // EnsureVisible scrolls no further than needed, so a row already in view does not move under the
  // mouse.
  list_->scrollTo(rows_->index(sel->row), QAbstractItemView::EnsureVisible);
}

// The view paints the model's selection; its own selection model only
// repeats it, for screen readers: the row's selected state, the list's
// selected rows, and the row the accessibility focus goes to.
void ResultColumnView::mirrorSelection() {
  QItemSelectionModel& mirror = *list_->selectionModel();
  const auto& sel = model_.model().selection();
  if (!sel || sel->column != column_ || !itemAt(sel->row)) {
    // Clears the current index as well as the selected state, so a column without the selection
    // offers no current row to a screen reader.
    mirror.clear();
    return;
  }
  const QModelIndex index = rows_->index(sel->row);
  // Runs after every update of the rows; stopping here spares assistive tools a repeated notice
  // about an unchanged row.
  if (mirror.currentIndex() == index && mirror.isSelected(index)) return;
  // Set on the selection model directly, which works although the view's NoSelection mode keeps
  // clicks from selecting.
  mirror.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ResultColumnView::setIndexingStarted(bool started) {
  // The flag only affects the text of an empty column, so a repeated value needs no update.
  if (started == indexing_started_) return;
  indexing_started_ = started;
  columnChanged();
}

void ResultColumnView::announceRow(int row) {
  if (!itemAt(row)) return;
  // The list never takes the keyboard focus, so the event is sent by hand. It names the list as
  // its object and the row as the child, which leads a screen reader to that row.
  QAccessibleEvent event(list_, QAccessible::Focus);
  event.setChild(row);
  QAccessible::updateAccessibility(&event);
}

void ResultColumnView::clicked(int row) {
  if (!itemAt(row)) return;
  // Set before the selection changes, so that the flag already stands when the change is reported.
  model_.model().setUserHasNavigated(true);
  model_.model().select(column_, row);
}

// Builds a new menu for each request, or returns null when the row no longer exists. The menu
// deletes itself on closing, so callers must not keep or delete it.
QMenu* ResultColumnView::rowMenu(int row) {
  const ResultItem* found = itemAt(row);
  if (!found) return nullptr;
  // The actions capture this copy: results may be replaced while the menu is open, and the click
  // must still act on the item that was under the mouse.
  const ResultItem item = *found;
  SearchModel& model = model_.model();
  auto* menu = new QMenu(list_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu->addAction(localized("Open")), &QAction::triggered, this, [&model, item] { model.open(item); });
  if (item.column != ColumnID::apps) {
    // The applications may be reported after the menu has closed and been deleted, so the submenu
    // is held by a QPointer and checked on arrival. Until then it is empty.
    QPointer<QMenu> with = menu->addMenu(localized("Open With"));
    services_.workspace.applicationsFor(item.path, kOpenWithLimit, [with, &model, item](std::vector<AppChoice> apps) {
      if (!with) return;
      // Holds the limit here too, whatever number of applications is reported.
      if (apps.size() > kOpenWithLimit) apps.resize(kOpenWithLimit);
      for (const AppChoice& app : apps) {
        QObject::connect(with->addAction(menuTitle(app.name)), &QAction::triggered, with,
                         [&model, item, app] { model.openWith(item, app); });
      }
    });
  }
  connect(menu->addAction(localized("Reveal in File Manager")), &QAction::triggered, this,
          [&model, item] { model.reveal(item); });
  connect(menu->addAction(localized("Copy Path")), &QAction::triggered, this, [&model, item] { model.copyPath(item); });
  connect(menu->addAction(localized("Quick Look")), &QAction::triggered, this, [&model, item] {
    if (model.onQuickLook) model.onQuickLook(item.path);
  });
  // The popover needs a row to point at, so the item is looked up again by id when the action
  // runs. If it has moved from row 2 to row 5, the popover opens at row 5; if it is gone, nothing
  // opens.
  connect(menu->addAction(localized("Get Info")), &QAction::triggered, this, [this, id = item.id] {
    const auto& items = rows_->items();
    const auto it = std::ranges::find(items, id, &ResultItem::id);
    if (it != items.end()) showInfo(static_cast<int>(it - items.begin()));
  });
  return menu;
}

void ResultColumnView::showInfo(int row) {
  const ResultItem* item = itemAt(row);
  if (!item) return;
  // One popover per column: an earlier one is closed before its pointer is replaced, since
  // columnChanged can only look after the one it knows.
  if (popover_) popover_->close();
  popover_ = new ItemInfoPopover(*item, itemInfo(*item, readFileFacts(item->path)), this);
  // visualRect answers in viewport coordinates, while the popover is placed on the screen, so the
  // corner is mapped and the size kept.
  const QRect rect = list_->visualRect(rows_->index(row));
  popover_->popUpAt(QRect(list_->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
}

}  // namespace ferrow::app
