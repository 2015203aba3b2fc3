// One column's rows for a QListView: the list model over the column's items
// and the delegate that paints a row (icon, name, highlighted excerpt,
// folder). The highlight follows SearchModel's selection, never the view's
// own. The view paints only the rows on screen. Main thread only.
#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QFont>
#include <QFontMetrics>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher/search_types.h"

class QTextLayout;

namespace ferrow::app {

class IconCache;

class ResultListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Resets the rows when the items differ from the shown ones.
  void setItems(const std::vector<ResultItem>& items);
  const std::vector<ResultItem>& items() const { return items_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  // DisplayRole: the name (for accessibility); the delegate reads items().
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<ResultItem> items_;
};

// Measures of a row, in device-independent pixels.
struct RowMetrics {
  static constexpr int kInsetX = 8, kInsetY = 5;  // around the row's stack
  static constexpr int kIconPx = 28;
  static constexpr int kIconGap = 8;            // icon to text
  static constexpr int kLineGap = 2;            // between the text lines
  static constexpr int kBackgroundInsetX = 3;   // the selected background's inset
  static constexpr int kBackgroundRadius = 6;
  static constexpr int kNamePx = 13, kExcerptPx = 12, kFolderPx = 11;
  static constexpr int kExcerptMaxLines = 2;
};

class ResultRowDelegate final : public QAbstractItemDelegate {
 public:
  // `is_selected` tells whether the model's selection is this column's row.
  // `home` is abbreviated to "~" in folder lines.
  ResultRowDelegate(IconCache& icons, std::string home, std::function<bool(int row)> is_selected,
                    QObject* parent = nullptr);
  ~ResultRowDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  struct Fonts {
    QFont name, excerpt, folder;
    QFontMetrics name_metrics, folder_metrics;
  };
  // The row's fonts over the view's; kept while the view's font stays.
  const Fonts& fontsFor(const QFont& base) const;
  // Width of the text column of a row `row_width` wide.
  static int textWidth(int row_width);

  IconCache& icons_;
  std::string home_;
  std::function<bool(int)> is_selected_;
  mutable QFont fonts_base_;
  mutable std::optional<Fonts> fonts_;
};

// Lays a marked excerpt out in at most two lines of `width`; when the text
// needs more, the second line is shortened by an ellipsis' width and
// `truncated` is set (the painter adds the "…").
struct ExcerptLayout {
  std::unique_ptr<QTextLayout> layout;
  bool truncated = false;
  qreal height = 0;
};
ExcerptLayout layoutExcerpt(const QString& excerpt, const QColor& highlight, const QFont& font, qreal width);

// The row's excerpt highlight: white at 28 % on a selected row, yellow at
// 40 % otherwise.
QColor excerptHighlight(bool selected);

}  // namespace ferrow::app
