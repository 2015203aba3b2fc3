// The whole content of the launcher panel: the search area (magnifier, query
// field, clear button, the menu button with the application's commands, the
// "Did you mean" link), the brand rule, three result columns side by side in
// a splitter, a divider and the footer (key hints, status line, the
// "Rebuild Index" link while the index is damaged, product label). It writes only the model's query (and, through
// the columns, their collapsed flags and the actions of rows); the panel's
// key monitor, not this view, handles the launcher's keys.
//
// The query field takes the focus the first time the view is shown and on
// every change of the model's focus token: cleared at once, set again on a
// later turn of the main loop, so that it comes back even when the field
// still thought it had it. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <string>

#include "app/launcher/search_types.h"
#include "app/platform/executor.h"
#include "app/platform/published.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;

namespace ferrow::app {

class Commands;
class IconCache;
class IndexerStatus;
class ResultColumnView;
class SearchModel;
class SearchModelObject;
class SymbolButton;
class Workspace;

struct LauncherViewServices {
  Executor& main;        // the later turn of the refocus
  IconCache& icons;
  Workspace& workspace;  // "Open With"
  std::string home;      // abbreviated to "~" in folder lines
  // The application's commands, for the menu button; none: no button.
  Commands* commands = nullptr;
};

// A button drawn as a link; its text is painted as it is (no mnemonic, no
// markup).
class LinkButton final : public QAbstractButton {
 public:
  explicit LinkButton(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class LauncherView final : public QWidget {
  Q_OBJECT

 public:
  // `model` and `indexer` must outlive the view.
  LauncherView(SearchModel& model, IndexerStatus& indexer, LauncherViewServices services, QWidget* parent = nullptr);
  ~LauncherView() override;

  // What the key table needs to know.
  bool isComposing() const { return composing_; }
  bool fieldHasSelectedText() const;
  // The open item-info popover of any column, else null.
  QWidget* popover() const;

  // The keyboard stays in the field while the user moves the selection, so
  // a screen reader is told by hand: the accessibility focus goes to the
  // selected row (after each navigation key and click, also when the
  // selection stayed), and back to the field when the query changes. A
  // selection made for the user as answers arrive moves nothing, so typing
  // is not interrupted.
  void announceSelection();

  SearchModelObject& modelObject() const { return *object_; }
  QLabel* magnifier() const { return magnifier_; }
  QLineEdit* field() const { return field_; }
  SymbolButton* clearButton() const { return clear_; }
  // The button at the right end of the field row that opens the menu of the
  // application's commands; null without commands. Tab moves the keyboard
  // between it and the field, F10 opens its menu (the panel's key table).
  SymbolButton* menuButton() const { return menu_button_; }
  QMenu* menu() const { return menu_; }
  // Opens the menu below the button; nothing without one.
  void openMenu();
  bool menuButtonHasFocus() const;
  LinkButton* suggestionLink() const { return suggestion_; }
  QLabel* statusLabel() const { return status_; }
  // Shown beside the status while the index is damaged: rebuilds it.
  LinkButton* rebuildLink() const { return rebuild_; }
  QLabel* hintsLabel() const { return hints_; }
  QSplitter* splitter() const { return splitter_; }
  ResultColumnView* columnView(ColumnID c) const { return columns_[static_cast<size_t>(raw(c))]; }

  static constexpr int kCornerRadius = 14;
  static constexpr int kMinWidth = 560, kMinHeight = 320;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildSearchArea();
  QWidget* buildFooter();
  void queryChanged();
  void suggestionChanged();
  void updateStatus();
  void rebuildIndex();
  void updatePaneWidth(ColumnID c);
  void refocus();

  SearchModel& model_;
  IndexerStatus& indexer_;
  LauncherViewServices services_;
  SearchModelObject* object_;
  QWidget* search_area_ = nullptr;
  QLabel* magnifier_ = nullptr;
  QLineEdit* field_ = nullptr;
  SymbolButton* clear_ = nullptr;
  SymbolButton* menu_button_ = nullptr;
  QMenu* menu_ = nullptr;  // owned by the button
  LinkButton* suggestion_ = nullptr;
  QSplitter* splitter_ = nullptr;
  std::array<ResultColumnView*, 3> columns_{};
  std::array<bool, 3> collapsed_{};
  QLabel* hints_ = nullptr;
  QLabel* status_ = nullptr;
  LinkButton* rebuild_ = nullptr;
  bool rebuilding_ = false;
  QString rebuildFailure_;  // the last rebuild's failure, while still damaged
  QLabel* product_ = nullptr;
  bool composing_ = false;
  bool shown_once_ = false;
  bool reader_on_row_ = false;  // the accessibility focus was sent to a row
  Subscription indexer_subscription_;
};

}  // namespace ferrow::app
