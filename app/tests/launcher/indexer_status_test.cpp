// The launcher's status line reads the real Indexer's published pause flag
// and pending count through IndexerStatusOf.
#include "app/launcher/indexer_status.h"

#include <gtest/gtest.h>

#include "app/launcher/launcher_texts.h"
#include "app/tests/indexing/indexer_harness.h"

namespace ferrow::app::testing {
namespace {

// Runs a real indexer against a scripted reply and checks that the adapter passes on its pending
// count and pause flag, that the status text built from them follows, and that an observer is told
// of changes only while its handle is held.
class IndexerStatusOfTest : public IndexerHarness {};

TEST_F(IndexerStatusOfTest, FollowsTheIndexersPauseAndPendingCount) {
  make();
  IndexerStatusOf status(*indexer);
  int changes = 0;
  auto watch = status.observe([&] { ++changes; });
  auto line = [&] { return statusLine("", false, status.isPausedByUser(), status.pendingContent(), QLocale::c()); };

  api.reply("fw_index_content", R"({"indexed":50,"ms":180,"remaining":12,"skipped":0})");
  indexer->start();
  run();
  EXPECT_EQ(status.pendingContent(), 12);
  EXPECT_EQ(line(), "Indexing contents: 12 remaining");

  const int before = changes;
  indexer->setPaused(true);
  run();
  EXPECT_GT(changes, before);
  EXPECT_EQ(line(), "Indexing paused");

  // Dropping the handle ends the notifications but not the readings: after the resume the flag
  // still reads false.
  watch.reset();
  const int after = changes;
  indexer->setPaused(false);
  run();
  EXPECT_EQ(changes, after);  // no longer told
  EXPECT_FALSE(status.isPausedByUser());
}

}  // namespace
}  // namespace ferrow::app::testing
