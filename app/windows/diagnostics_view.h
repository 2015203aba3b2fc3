// The content of the diagnostics window: what the index holds, how content
// indexing is doing, what this process costs, the indexed and excluded
// folders and the engine's recent errors, all live from the model and the
// indexer's lines (its status, and why a full scan is incomplete); and
// "Copy Diagnostics", which puts the same facts on the clipboard as a
// plain-text report (diagnostics_report.h). While no statistics could be
// read, the figures say they are unknown rather than 0.
//
// A thin view: it keeps no figures of its own and follows every published
// change. Main thread only. The model, the indexer's lines and `main` must
// outlive the view.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "app/platform/executor.h"
#include "app/platform/published.h"
#include "app/windows/diagnostics_model.h"
#include "app/windows/diagnostics_report.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ferrow::app {

class ErrorLine;

class DiagnosticsView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr Nanos kCopiedFor = std::chrono::seconds(2);

  // `main` times the "Copied" confirmation.
  DiagnosticsView(DiagnosticsModel& model, IndexerLines& indexer, Executor& main, QWidget* parent = nullptr);

  // The facts shown now; zeros and empty lists before the first statistics.
  DiagnosticsFacts facts() const;

 private:
  struct Row {
    QWidget* row;
    QLabel* value;
  };
  struct List {
    QWidget* box;
    std::vector<QString> items;
  };

  void build();
  void addSection(QVBoxLayout& layout, const char* title, QVBoxLayout*& rows);
  Row addRow(QVBoxLayout& rows, const char* label);
  List addList(QVBoxLayout& layout, const char* title);
  void setList(List& list, std::vector<QString> items);
  void refresh();
  void copyReport();

  DiagnosticsModel& model_;
  IndexerLines& indexer_;
  Executor& main_;
  std::vector<Subscription> subscriptions_;

  ErrorLine* errorLine_ = nullptr;
  QLabel* copied_ = nullptr;
  Row files_{}, dirs_{}, apps_{}, database_{}, scan_{};
  Row indexed_{}, pending_{}, cloudOnly_{}, tooLarge_{}, errors_{}, status_{};
  Row memory_{}, cpu_{};
  List roots_{}, exclusions_{}, recentErrors_{};
};

}  // namespace ferrow::app
