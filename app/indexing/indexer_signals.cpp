/*
 * Forwards four of the Indexer's published values as Qt signals: the constructor registers one
 * observer per value, and each captures this object and emits the value it receives.
 */
#include "app/indexing/indexer_signals.h"

namespace ferrow::app {

IndexerSignals::IndexerSignals(Indexer& indexer, QObject* parent)
    : QObject(parent),
      status_(indexer.observeStatusText([this](const QString& s) { emit statusTextChanged(s); })),
      pending_(indexer.observePendingContent([this](const int64_t& n) { emit pendingContentChanged(n); })),
      paused_(indexer.observeIsPausedByUser([this](const bool& p) { emit isPausedByUserChanged(p); })),
      warning_(indexer.observeWatchWarning([this](const QString& w) { emit watchWarningChanged(w); })) {}

}  // namespace ferrow::app
