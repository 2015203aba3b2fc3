// The Indexer's published values as Qt signals, for widgets that connect
// rather than observe. Main thread; lives no longer than the Indexer.
#pragma once

#include <QObject>
#include <QString>

#include "app/indexing/indexer.h"

namespace ferrow::app {

class IndexerSignals final : public QObject {
  Q_OBJECT

 public:
  explicit IndexerSignals(Indexer& indexer, QObject* parent = nullptr);

 signals:
  void statusTextChanged(const QString& text);
  void pendingContentChanged(qint64 count);
  void isPausedByUserChanged(bool paused);
  void watchWarningChanged(const QString& warning);

 private:
  Subscription status_, pending_, paused_, warning_;
};

}  // namespace ferrow::app
