/*
 * Attaches Qt signal spies to an Indexer that is made but not started, then pauses and resumes it
 * to check that each published change arrives as one signal carrying the new value.
 */
#include "app/indexing/indexer_signals.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/tests/indexing/indexer_harness.h"

namespace ferrow::app {
namespace {

using namespace testing;

class IndexerSignalsTest : public IndexerHarness {};

TEST_F(IndexerSignalsTest, EachPublishedChangeIsOneSignal) {
  make();
  IndexerSignals signals_(*indexer);
  QSignalSpy status(&signals_, &IndexerSignals::statusTextChanged);
  QSignalSpy paused(&signals_, &IndexerSignals::isPausedByUserChanged);
  QSignalSpy pending(&signals_, &IndexerSignals::pendingContentChanged);
  api.reply("fw_index_content", R"({"indexed":1,"ms":1,"remaining":3,"skipped":0})");
  indexer->setPaused(true);
  indexer->setPaused(true);  // no change, no signal
  run();
  ASSERT_EQ(paused.count(), 1);
  EXPECT_EQ(paused[0][0].toBool(), true);
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status[0][0].toString(), "Indexing paused");
  // Resuming runs a content step even though start() was not called; its scripted reply of 3
  // remaining is the one pending signal.
  indexer->setPaused(false);
  run();
  EXPECT_EQ(paused.count(), 2);
  ASSERT_EQ(pending.count(), 1);
  EXPECT_EQ(pending[0][0].toLongLong(), 3);
}

}  // namespace
}  // namespace ferrow::app
