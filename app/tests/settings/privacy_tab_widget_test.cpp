/*
 * Follows the delete and rebuild buttons of the privacy tab from click to message. A click first
 * asks through the injected Confirm; if the answer is yes, the request goes to
 * FakeIndexMaintenance, which queues the callback, and the test then calls it with a result of its
 * choice. That leaves a gap between request and answer in which the tests look at the outcome line
 * or destroy the tab. The last test checks the statement about servers against the AppUpdater
 * given to the tab.
 */
#include "app/settings/privacy_tab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>

#include "app/shell/app_updater.h"
#include "app/tests/support/fake_index_maintenance.h"
#include "app/tests/support/fake_update_controller.h"

namespace ferrow::app {
namespace {

using testing::FakeIndexMaintenance;

// Stands in for the confirmation dialog: it records what was asked and gives `answer`, read at the
// click, so a test can switch from yes to no later. The closure points back to this object, which
// has to be alive when a button is clicked.
struct Asked {
  std::vector<Confirmation> confirmations;
  bool answer = true;
  Confirm confirm() {
    return [this](QWidget*, const Confirmation& c) {
      confirmations.push_back(c);
      return answer;
    };
  }
};

// This build's: no update framework.
const AppUpdater& noUpdates() {
  // Static, so the returned reference stays valid for the tabs built on it.
  static const AppUpdater updater({.publicKey = {}, .underTestRun = false, .factory = {}});
  return updater;
}

// An empty string means that no outcome is on view, whether the line is missing or hidden.
QString outcome(const PrivacyTab& tab) {
  auto* line = tab.findChild<QLabel*>("outcome");
  return line && !line->isHidden() ? line->text() : QString();
}

// A damaged index is moved aside by the wipe itself: the line says where.
TEST(PrivacyTabTest, EachCompletionGivesItsMessage) {
  using Failed = std::unexpected<CoreFailure>;
  // A successful result that carries a path, not a failure: the message changes when that path is
  // there.
  const WipeResult setAside{"/home/u/.local/share/Ferrow/index.sqlite.damaged"};
  struct Case {
    const char* button;
    CoreResult<WipeResult> wiped;
    QString message;
  };
  const Case cases[] = {
      {"deleteIndex", WipeResult{}, "Index deleted."},
      {"deleteIndex", Failed(CoreError{"database is locked"}), "database is locked"},
      {"deleteIndex", setAside,
       "The index was damaged: it was moved to /home/u/.local/share/Ferrow/index.sqlite.damaged and a new, empty "
       "index was made."},
      {"rebuildIndex", WipeResult{}, "Rebuilding in the background."},
      {"rebuildIndex", Failed(DecodeError{"[json.exception.parse_error.101] unexpected end"}),
       "[json.exception.parse_error.101] unexpected end"},
      {"rebuildIndex", setAside,
       "The index was damaged: it was moved to /home/u/.local/share/Ferrow/index.sqlite.damaged. Rebuilding in the "
       "background."},
  };
  for (const auto& c : cases) {
    FakeIndexMaintenance indexer;
    Asked asked;
    PrivacyTab tab(indexer, noUpdates(), asked.confirm());
    tab.findChild<QPushButton*>(c.button)->click();
    auto& pending = std::string_view(c.button) == "deleteIndex" ? indexer.wipes : indexer.rebuilds;
    // ASSERT, because pending[0] below needs the entry; the sum after it shows that the other
    // queue stayed empty.
    ASSERT_EQ(pending.size(), 1u) << c.button;
    EXPECT_EQ(indexer.wipes.size() + indexer.rebuilds.size(), 1u);
    EXPECT_EQ(outcome(tab), "");  // nothing until the indexer answers
    pending[0](c.wiped);
    EXPECT_EQ(outcome(tab), c.message) << c.button;
  }
}

TEST(PrivacyTabTest, AlertsAskFirstAndCancelChangesNothing) {
  FakeIndexMaintenance indexer;
  Asked asked;
  PrivacyTab tab(indexer, noUpdates(), asked.confirm());
  // A confirmed delete leaves a message first, so the check after the two cancels can show that it
  // was not cleared.
  tab.findChild<QPushButton*>("deleteIndex")->click();
  indexer.wipes[0](WipeResult{});

  asked.answer = false;
  tab.findChild<QPushButton*>("deleteIndex")->click();
  tab.findChild<QPushButton*>("rebuildIndex")->click();
  EXPECT_EQ(indexer.wipes.size(), 1u);
  EXPECT_TRUE(indexer.rebuilds.empty());
  EXPECT_EQ(outcome(tab), "Index deleted.");

  ASSERT_EQ(asked.confirmations.size(), 3u);
  EXPECT_EQ(asked.confirmations[1].title, "Delete the index?");
  EXPECT_EQ(asked.confirmations[1].action, "Delete");
  EXPECT_TRUE(asked.confirmations[1].destructive);
  EXPECT_EQ(asked.confirmations[2].title, "Rebuild the index?");
  EXPECT_EQ(asked.confirmations[2].message, "The index is deleted and every location is scanned again.");
  EXPECT_EQ(asked.confirmations[2].action, "Rebuild");
  EXPECT_FALSE(asked.confirmations[2].destructive);
}

TEST(PrivacyTabTest, AnOutcomeAfterTheTabIsGoneIsDropped) {
  FakeIndexMaintenance indexer;
  Asked asked;
  auto tab = std::make_unique<PrivacyTab>(indexer, noUpdates(), asked.confirm());
  tab->findChild<QPushButton*>("rebuildIndex")->click();
  // The callback is still queued in the indexer, which outlives the tab.
  tab.reset();
  indexer.rebuilds[0](WipeResult{});  // must not touch the destroyed line
}

// What the statement says of servers follows the update framework: this
// build has none, and then offers no update checks to turn off.
TEST(PrivacyTabTest, TheStatementNamesAServerOnlyWithAnUpdateFramework) {
  const AppUpdater framework({.publicKey = "key", .underTestRun = false, .factory = [] {
                                return std::make_unique<testing::FakeUpdateController>();
                              }});
  struct Case {
    const AppUpdater& updater;
    const char* says;
    bool offersUpdateChecks;
  };
  const Case cases[] = {{noUpdates(), "This build contacts no server at all.", false},
                        {framework, "The only server Ferrow contacts is its update server", true}};
  for (const auto& c : cases) {
    FakeIndexMaintenance indexer;
    PrivacyTab tab(indexer, c.updater, Asked().confirm());
    QStringList texts;
    for (QLabel* label : tab.findChildren<QLabel*>()) texts << label->text();
    const QString said = texts.join('\n');
    EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    // Compared with the flag, so the sentence must be absent without a framework as well as
    // present with one.
    EXPECT_EQ(said.contains("Update checks can be turned off in General."), c.offersUpdateChecks) << said.toStdString();
  }
}

}  // namespace
}  // namespace ferrow::app
