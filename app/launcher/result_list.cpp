/*
 * Turns a column's items into rows and paints them. ResultListModel keeps a copy of the items, and
 * ResultRowDelegate reads that copy straight from the model instead of going through roles. A view
 * asks sizeHint for a row's height and paint for its picture; both send the excerpt through
 * layoutExcerpt and stack the same lines and gaps, so a change to one has to be matched in the
 * other. Whether a row looks selected comes from the is_selected_ callback.
 */
#include "app/launcher/result_list.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/launcher/excerpt_highlighter.h"
#include "app/launcher/icon_cache.h"
#include "app/launcher/launcher_style.h"
#include "app/launcher/launcher_texts.h"
#include "app/shell/brand.h"

namespace ferrow::app {
namespace {

constexpr QChar kEllipsis(0x2026);

// Null for an index of another model class or a row outside the items; sizeHint then answers a
// height of zero and paint draws nothing. The pointer goes into the model's vector, so it holds
// only until setItems replaces the rows.
const ResultItem* item_at(const QModelIndex& index) {
  const auto* model = qobject_cast<const ResultListModel*>(index.model());
  if (!model || index.row() < 0 || index.row() >= static_cast<int>(model->items().size())) return nullptr;
  return &model->items()[static_cast<size_t>(index.row())];
}

bool has_excerpt(const ResultItem& item) { return item.excerpt && !item.excerpt->empty(); }

// The width rows are laid out in: the list's viewport.
int row_width(const QStyleOptionViewItem& option) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

}  // namespace

void ResultListModel::setItems(const std::vector<ResultItem>& items) {
  // A reset makes the view drop its current index and selection, so an unchanged list must not
  // cause one.
  if (items == items_) return;
  beginResetModel();
  items_ = items;
  endResetModel();
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children, so a valid parent has zero rows.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  return QString::fromStdString(items_[static_cast<size_t>(index.row())].name);
}

QColor excerptHighlight(bool selected) {
  return selected ? withAlpha(Qt::white, 0.28) : withAlpha(Qt::yellow, 0.4);
}

ExcerptLayout layoutExcerpt(const QString& excerpt, const QColor& highlight, const QFont& font, qreal width) {
  const ExcerptHighlighter::Styled styled = ExcerptHighlighter::attributed(excerpt, highlight);
  ExcerptLayout out;
  out.layout = std::make_unique<QTextLayout>(styled.text, font);
  out.layout->setFormats(styled.formats);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  out.layout->setTextOption(option);
  const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(kEllipsis);
  out.layout->beginLayout();
  for (int i = 0; i < RowMetrics::kExcerptMaxLines; ++i) {
    QTextLine line = out.layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last allowed line is first set at full width to see whether text is left over. If so, it
    // is broken again to leave room for the ellipsis: with a width of 238 and an ellipsis 12 wide,
    // it gets 226. Text that ends within the line keeps the full width.
    if (i + 1 == RowMetrics::kExcerptMaxLines && line.textStart() + line.textLength() < styled.text.size()) {
      line.setLineWidth(std::max<qreal>(0, width - ellipsis));
      out.truncated = true;
    }
    line.setPosition({0, out.height});
    out.height += line.height();
  }
  out.layout->endLayout();
  return out;
}

// The icon cache is held by reference and must outlive the delegate; is_selected is called on each
// paint of a row.
ResultRowDelegate::ResultRowDelegate(IconCache& icons, std::string home, std::function<bool(int)> is_selected,
                                     QObject* parent)
    : QAbstractItemDelegate(parent), icons_(icons), home_(std::move(home)), is_selected_(std::move(is_selected)) {}

ResultRowDelegate::~ResultRowDelegate() = default;

const ResultRowDelegate::Fonts& ResultRowDelegate::fontsFor(const QFont& base) const {
  // Both sizeHint and paint ask for the fonts row by row, so they are rebuilt only when the base
  // font differs from the last one. That rebuild invalidates references returned earlier.
  if (!fonts_ || base != fonts_base_) {
    const QFont name = pixelFont(base, RowMetrics::kNamePx, QFont::Medium);
    const QFont folder = pixelFont(base, RowMetrics::kFolderPx);
    fonts_.emplace(Fonts{name, pixelFont(base, RowMetrics::kExcerptPx), folder, QFontMetrics(name), QFontMetrics(folder)});
    fonts_base_ = base;
  }
  return *fonts_;
}

int ResultRowDelegate::textWidth(int row_width) {
  // A row 290 wide leaves 290 - 16 - 28 - 8 = 238 for text; one narrower than the insets and icon
  // gets 0, not a negative width.
  return std::max(0, row_width - 2 * RowMetrics::kInsetX - RowMetrics::kIconPx - RowMetrics::kIconGap);
}

QSize ResultRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ResultItem* item = item_at(index);
  const int width = row_width(option);
  if (!item) return {width, 0};
  const Fonts& fonts = fontsFor(option.font);
  int text = fonts.name_metrics.height() + RowMetrics::kLineGap + fonts.folder_metrics.height();
  if (has_excerpt(*item)) {
    // Measured with the unselected highlight whatever the row's state, so the height does not
    // depend on the selection.
    const ExcerptLayout excerpt = layoutExcerpt(QString::fromStdString(*item->excerpt), excerptHighlight(false),
                                                fonts.excerpt, textWidth(width));
    // Rounded up exactly as in paint, so that the folder line below the excerpt stays inside the
    // row.
    text += static_cast<int>(std::ceil(excerpt.height)) + RowMetrics::kLineGap;
  }
  // The icon sets the least height: text 20 high gives 10 + 28 = 38, text 50 high gives 60.
  return {width, 2 * RowMetrics::kInsetY + std::max(RowMetrics::kIconPx, text)};
}

void ResultRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ResultItem* item = item_at(index);
  if (!item) return;
  const bool selected = is_selected_(index.row());
  const QRect r = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (selected) {
    const QRectF background = QRectF(r).adjusted(RowMetrics::kBackgroundInsetX, 0, -RowMetrics::kBackgroundInsetX, 0);
    QLinearGradient gradient(background.topLeft(), background.bottomLeft());
    gradient.setColorAt(0, Brand::hi());
    gradient.setColorAt(1, Brand::lo());
    QPainterPath path;
    path.addRoundedRect(background, RowMetrics::kBackgroundRadius, RowMetrics::kBackgroundRadius);
    painter->fillPath(path, gradient);
  }
  const QRect content = r.adjusted(RowMetrics::kInsetX, RowMetrics::kInsetY, -RowMetrics::kInsetX, -RowMetrics::kInsetY);
  painter->drawPixmap(QRect(content.topLeft(), QSize(RowMetrics::kIconPx, RowMetrics::kIconPx)), icons_.icon(*item));

  const Fonts& fonts = fontsFor(option.font);
  const int x = content.left() + RowMetrics::kIconPx + RowMetrics::kIconGap;
  // Taken from the painted rectangle, while sizeHint measures by the viewport; the excerpt is sure
  // to break alike only when both are equally wide.
  const int width = textWidth(r.width());
  const QColor primary = selected ? QColor(Qt::white) : option.palette.color(QPalette::Text);
  int y = content.top();
  constexpr int kOneLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

  const QFontMetrics& name_metrics = fonts.name_metrics;
  painter->setFont(fonts.name);
  painter->setPen(primary);
  painter->drawText(QRect(x, y, width, name_metrics.height()), kOneLine,
                    name_metrics.elidedText(QString::fromStdString(item->name), Qt::ElideMiddle, width));
  y += name_metrics.height() + RowMetrics::kLineGap;

  if (has_excerpt(*item)) {
    const ExcerptLayout excerpt =
        layoutExcerpt(QString::fromStdString(*item->excerpt), excerptHighlight(selected), fonts.excerpt, width);
    // Text without a colour of its own takes the painter's pen, still the one set for the name, so
    // the excerpt is drawn before the pen changes for the folder.
    excerpt.layout->draw(painter, QPointF(x, y));
    if (excerpt.truncated && excerpt.layout->lineCount() > 0) {
      const QTextLine last = excerpt.layout->lineAt(excerpt.layout->lineCount() - 1);
      // The painter still has the name's font, since the layout brings its own. drawText takes a
      // point on the baseline, hence the line's top plus its ascent.
      painter->setFont(fonts.excerpt);
      painter->drawText(QPointF(x + last.naturalTextWidth(), y + last.y() + last.ascent()), QString(kEllipsis));
    }
    y += static_cast<int>(std::ceil(excerpt.height)) + RowMetrics::kLineGap;
  }

  const QFontMetrics& folder_metrics = fonts.folder_metrics;
  painter->setFont(fonts.folder);
  painter->setPen(selected ? QColor::fromRgbF(1, 1, 1, 0.85f) : Brand::secondaryText(option.palette));
  // Elided on the left, so that a long line keeps its end, the part nearest to the item.
  painter->drawText(QRect(x, y, width, folder_metrics.height()), kOneLine,
                    folder_metrics.elidedText(folderLine(item->path, home_), Qt::ElideLeft, width));
  painter->restore();
}

}  // namespace ferrow::app
