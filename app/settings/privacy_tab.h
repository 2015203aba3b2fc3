// The Privacy tab: what Ferrow keeps and where, and deleting or rebuilding
// the index, each confirmed first, with the outcome on one line under the
// buttons. The buttons stay enabled while an operation runs: a second one
// queues behind the first, and each outcome replaces the line. Main thread.
#pragma once

#include <QWidget>

#include "app/settings/confirmation.h"

class QLabel;

namespace ferrow::app {

class AppUpdater;
class IndexMaintenance;

class PrivacyTab final : public QWidget {
  Q_OBJECT

 public:
  // `indexer` must outlive the tab. `updater` says whether Ferrow contacts
  // an update server, which the statement names.
  PrivacyTab(IndexMaintenance& indexer, const AppUpdater& updater, Confirm confirm, QWidget* parent = nullptr);

 private:
  void deleteIndex();
  void rebuildIndex();

  IndexMaintenance& indexer_;
  const Confirm confirm_;
  QLabel* message_;
};

}  // namespace ferrow::app
