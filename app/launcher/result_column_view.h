// One result column: a header (collapse button, title, count, loading
// indicator), then the failure of its search (failureText), or "No results"
// (before indexing starts, that nothing is indexed yet), or the list of rows
// following the model's selection. Rows select on a click (marking the user's navigation), open on
// a double click and offer a menu; "Get Info" opens the item-info popover,
// which closes when its row leaves the column. Writes only the column's
// `collapsed` flag and calls the model's actions. For screen readers the
// list's own selection repeats the model's (the rows are painted from the
// model). Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "app/launcher/search_types.h"

class QLabel;
class QListView;
class QMenu;

namespace ferrow::app {

class IconCache;
class ItemInfoPopover;
class ResultListModel;
class SearchModelObject;
class Spinner;
class SymbolButton;
class Workspace;

// What the rows use besides the model.
struct RowServices {
  IconCache& icons;
  Workspace& workspace;  // the applications of "Open With"
  std::string home;      // abbreviated to "~" in folder lines
};

class ResultColumnView final : public QWidget {
  Q_OBJECT

 public:
  ResultColumnView(ColumnID column, SearchModelObject& model, RowServices services, QWidget* parent = nullptr);
  ~ResultColumnView() override;

  ColumnID column() const { return column_; }
  // The open item-info popover, null when none.
  QWidget* popover() const;

  // The row's menu, not yet shown; deleted when closed. Its "Open With"
  // submenu fills when the workspace answers.
  QMenu* rowMenu(int row);
  // Opens the item-info popover at the row.
  void showInfo(int row);
  // Moves the accessibility focus to the row (the keyboard stays where it
  // is); nothing for a row the column does not have.
  void announceRow(int row);
  // Until indexing starts an empty column says that nothing is indexed yet
  // instead of "No results"; a failed search still says it failed.
  void setIndexingStarted(bool started);

  // For tests and the benchmark.
  QListView* list() const { return list_; }
  SymbolButton* collapseButton() const { return collapse_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* countLabel() const { return count_; }
  QLabel* emptyLabel() const { return empty_; }
  Spinner* spinner() const { return spinner_; }

  static constexpr int kCollapsedWidth = 36;
  static constexpr int kExpandedMinWidth = 170;
  static constexpr int kExpandedIdealWidth = 290;

  QSize sizeHint() const override;

 private:
  void buildHeader();
  void columnChanged();
  void selectionChanged();
  void mirrorSelection();
  void clicked(int row);
  const ResultItem* itemAt(int row) const;

  ColumnID column_;
  SearchModelObject& model_;
  RowServices services_;
  ResultListModel* rows_;
  SymbolButton* collapse_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  Spinner* spinner_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* divider_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* list_ = nullptr;
  QPointer<ItemInfoPopover> popover_;
  std::optional<bool> shown_collapsed_;  // what the header shows now
  bool indexing_started_ = true;
};

}  // namespace ferrow::app
