/*
 * Builds the real tab over fake indexers and compares what its widgets show with the state behind
 * them. A click goes through the confirmation callback to the model and on to the workers, and the
 * result comes back to the labels and buttons. The tests run the workers by hand to stop between
 * those steps, except one that uses a real thread and the event loop. Widgets are found by object
 * name, so a renamed one has to be renamed here too.
 */
#include "app/settings/spotlight_tab.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <latch>

#include "app/platform/qt_executors.h"
#include "app/platform/serial_queue.h"
#include "app/settings/spotlight_tab_model.h"
#include "app/tests/settings/settings_fixture.h"
#include "app/tests/settings/spotlight_harness.h"
#include "app/tests/support/fake_keyboard_settings.h"
#include "app/tests/support/wait.h"

namespace ferrow::app {
namespace {

using States = std::vector<VolumeState>;

struct Shown {
  QString status;
  int rows;
  bool offShown, offEnabled, onShown, onEnabled;
  // Step 3 and the section that turns the indexer off or back on: shown
  // unless there is none to turn off.
  bool switching = true;
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown.
// Each button prints as two digits, shown then enabled: off=01 is a hidden button that is enabled.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << s.status.toStdString() << " rows=" << s.rows << " off=" << s.offShown << s.offEnabled
      << " on=" << s.onShown << s.onEnabled << " switching=" << s.switching;
}

Shown shown(const SpotlightTab& tab) {
  // A row dropped with deleteLater() stays a child until this event is delivered, and would be
  // counted below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* off = tab.findChild<QPushButton*>("turnOff");
  auto* on = tab.findChild<QPushButton*>("turnBackOn");
  auto* rows = tab.findChild<QWidget*>("indexerRows");
  const bool switching = !tab.findChild<QWidget*>("stepThree")->isHidden() &&
                         !tab.findChild<QWidget*>("switchSection")->isHidden();
  // isHidden() reports an explicit hide, not a hidden parent, so a button can count as shown
  // inside a hidden section. Only direct children are counted, or widgets inside a row would pass
  // for rows.
  return {tab.findChild<QLabel*>("status")->text(),
          static_cast<int>(rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size()),
          !off->isHidden(), off->isEnabled(), !on->isHidden(), on->isEnabled(), switching};
}

struct Answers {
  bool answer = true;
  std::vector<Confirmation> asked;
  // The callback points back to this object, which must stay in place as long as the tab may ask.
  // answer is read at each question, so a test can change it after the tab is built.
  Confirm confirm() {
    return [this](QWidget*, const Confirmation& c) {
      asked.push_back(c);
      return answer;
    };
  }
};

// A tab over a harness, its reads and switches run when the test says.
struct TabRig {
  explicit TabRig(testing::SpotlightHarness& h)
      : workers(h.background.clock()), main(h.background.clock()), model(h.control, workers, main) {}

  testing::ManualExecutor workers, main;
  SpotlightTabModel model;
  // Has a store of its own, apart from the harness's, so saved indexer states do not show up in
  // its notices.
  testing::SettingsFixture fixture;
  testing::FakeKeyboardSettings keyboard;
  Answers answers;
  SpotlightTab tab{model, fixture.settings, keyboard, answers.confirm()};
};

TEST(SpotlightTabTest, TheStatusLineAndTheButtonFollowTheState) {
  struct Case {
    const char* name;
    States installed;
    nlohmann::json cached;
    bool read;  // let the first read finish
    Shown expected;
    bool present = true;  // the indexers are on the computer
  };
  // One of the two buttons is hidden in each case: the on button when some entry is on, otherwise
  // the off button. With no rows the on button is shown but disabled. One entry on out of two
  // gives ON, 2 rows and an enabled off button. An unreadable state and no indexer both give no
  // rows; present tells them apart, and its absence removes step three and the switch section.
  const Case cases[] = {
      {"checking, nothing known", {}, nullptr, false,
       {"Checking the file indexer…", 0, false, true, true, false}},
      {"nothing could be read", {}, nullptr, true,
       {"The file indexer's state could not be read.", 0, false, true, true, false}},
      {"nothing installed", {}, nullptr, true,
       {"No desktop file indexer is installed, so nothing competes with Ferrow.", 0, false, true, true, false,
        false},
       false},
      {"one entry on", {{"tracker-miner-fs-3.service", true}, {"tracker-extract-3.service", false}}, nullptr, true,
       {"Desktop file indexing is ON", 2, true, true, false, true}},
      {"all off", {{"baloo", false}}, nullptr, true, {"Desktop file indexing is OFF", 1, false, true, true, true}},
      {"cached, still checking", {}, {{"baloo", true}}, false, {"Desktop file indexing is ON", 1, true, true, false, true}},
  };
  for (const auto& c : cases) {
    testing::SpotlightHarness h(c.installed);
    h.first_backend.setInstalled(c.present);
    h.second_backend.setInstalled(c.present);
    if (!c.cached.is_null()) h.store.put(std::string(defaults_key::kSpotlightLastState), c.cached);
    TabRig r(h);
    r.tab.show();  // reloads
    if (c.read) r.workers.runUntilIdle();
    EXPECT_EQ(shown(r.tab), c.expected) << c.name;
    EXPECT_EQ(r.tab.findChild<QGroupBox*>("steps")->title(),
              c.expected.switching ? "Replace your desktop's search in three steps"
                                   : "Replace your desktop's search in two steps")
        << c.name;
    EXPECT_EQ(r.tab.findChild<QProgressBar*>("statusProgress")->isHidden(), c.read) << c.name;
  }
}

// The switch runs on a real worker thread, held on a latch inside the
// backend: the main thread goes on handling events and shows the busy text.
TEST(SpotlightTabTest, TheWindowStaysLiveWhileASwitchWaits) {
  testing::SpotlightHarness h({{"baloo", true}});
  SerialQueue workers("settings-test");
  MainThreadExecutor main;
  SpotlightTabModel model(h.control, workers, main);
  testing::SettingsFixture fixture;
  testing::FakeKeyboardSettings keyboard;
  Answers answers;
  SpotlightTab tab(model, fixture.settings, keyboard, answers.confirm());
  auto* busyText = tab.findChild<QLabel*>("busyText");
  auto* good = tab.findChild<QLabel*>("goodText");

  tab.show();
  // The first read has to end before the hook is set, or the latch could hold that read and not
  // the switch's.
  ASSERT_TRUE(testing::waitFor([&] { return !model.checking(); }));
  std::latch release(1);
  h.first_backend.setBeforeRead([&release] { release.wait(); });

  tab.findChild<QPushButton*>("turnOff")->click();
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].title, "Turn off desktop file indexing?");
  EXPECT_TRUE(answers.asked[0].destructive);
  bool ticked = false;
  // This goes through the main thread's event loop, so it runs only if the click has returned and
  // events are still handled.
  main.post([&ticked] { ticked = true; });
  EXPECT_TRUE(testing::waitFor([&] { return ticked; }));  // events flow while the worker waits
  EXPECT_FALSE(busyText->isHidden());
  EXPECT_EQ(busyText->text(),
            "Working. Turning indexing off on every volume can take a minute or more. You can keep using Ferrow.");
  EXPECT_FALSE(tab.findChild<QPushButton*>("refresh")->isEnabled());
  EXPECT_FALSE(tab.findChild<QPushButton*>("turnOff")->isEnabled());

  h.first_backend.setBeforeRead({});
  release.count_down();
  // A switch is followed by a fresh read, and the status line is checked only after both.
  EXPECT_TRUE(testing::waitFor([&] { return !model.busy() && !model.checking(); }));
  EXPECT_TRUE(busyText->isHidden());
  EXPECT_EQ(good->text(), "Desktop file indexing is now off.");
  EXPECT_EQ(shown(tab).status, "Desktop file indexing is OFF");
}

// The outcome line is at the foot of the page, which is taller than the
// settings window: whatever the user scrolled to, it is shown where he looks.
TEST(SpotlightTabTest, TheOutcomeOfASwitchIsScrolledIntoView) {
  for (const bool fails : {false, true}) {
    testing::SpotlightHarness h({{"baloo", true}});
    if (fails) h.failRuns("Authorisation was cancelled.");
    TabRig r(h);
    r.tab.resize(600, 460);  // the page of a 600 x 620 window
    r.tab.show();
    r.workers.runUntilIdle();

    r.tab.findChild<QPushButton*>("turnOff")->click();
    r.workers.runUntilIdle();
    QWidget* outcome = r.tab.findChild<QWidget*>(fails ? "message" : "good");
    ASSERT_FALSE(outcome->isHidden()) << fails;
    QCoreApplication::sendPostedEvents();
    auto* page = r.tab.findChild<QScrollArea*>();
    // Mapped to the viewport, the position already includes the scrolling, so the whole outcome
    // line must lie in the visible part.
    const QRect at(outcome->mapTo(page->viewport(), QPoint()), outcome->size());
    EXPECT_TRUE(page->viewport()->rect().contains(at)) << fails << ": at " << at.y() << ", viewport "
                                                       << page->viewport()->height() << " high";
  }
}

TEST(SpotlightTabTest, CancelChangesNothingAndSuperSpaceWritesTwice) {
  testing::SpotlightHarness h({{"baloo", false}});
  TabRig r(h);
  r.answers.answer = false;
  r.tab.show();
  r.workers.runUntilIdle();

  r.tab.findChild<QPushButton*>("turnBackOn")->click();
  ASSERT_EQ(r.answers.asked.size(), 1u);
  EXPECT_EQ(r.answers.asked[0].action, "Turn On");
  EXPECT_FALSE(r.model.busy());
  // A switch queued in spite of the refusal would run here and show up in the command lines.
  r.workers.runUntilIdle();
  EXPECT_TRUE(h.runs().empty());

  r.tab.findChild<QPushButton*>("useSuperSpace")->click();
  EXPECT_EQ(r.fixture.settings.hotKeyCode(), 49u);
  EXPECT_EQ(r.fixture.settings.hotKeyModifiers(), 256u);
  // One click stores two values, hence two notices. The count starts when the rig is built, so
  // showing the tab and cancelling added none.
  EXPECT_EQ(r.fixture.notices.count(), 2);

  r.tab.findChild<QPushButton*>("openKeyboardShortcuts")->click();
  EXPECT_EQ(r.keyboard.opened, 1);
}

}  // namespace
}  // namespace ferrow::app
