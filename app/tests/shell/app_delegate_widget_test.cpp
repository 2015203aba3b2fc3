// The application delegate's rules, against fakes of every part it makes and
// of the grab backend, on the virtual clock. (A widgets test because the
// tray's menu is a QMenu.)
#include "app/shell/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <string>

#include "app/tests/shell/fake_parts.h"
#include "app/tests/support/fake_defaults_store.h"
#include "app/tests/support/manual_executor.h"

namespace ferrow::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeActiveWindow;
using testing::Log;

// Writes a chord the way the log's grab, release and refused entries do, as keycode/modifiers
// after translation by chordFor. The config must be one that chordFor can map, because its result
// is dereferenced directly.
std::string chord(const HotKeyConfig& config) {
  const KeyChord c = *chordFor(config);
  return std::to_string(c.keycode) + "/" + std::to_string(c.modifiers);
}

// Appears in titles as Ctrl+Alt+Space. The tests move to key code 40 when they need another key,
// which appears as K.
const HotKeyConfig kDefaultKey{49, kControlKeyMask | kAltKeyMask};

// Everything a delegate lives with, made fresh per case.
struct World {
  testing::ManualExecutor main;
  Log log;
  testing::FakeEngineApi api;
  testing::FakeDefaultsStore store;
  std::unique_ptr<AppSettings> settings;
  // Built from log, api and main, so those three have to be declared above it.
  testing::FakeParts parts{log, api, main};
  testing::FakeProcess process;
  testing::FakeKeyGrabber grabs;
  // Not owned: the delegate takes the window over in make(). Null before that, and not to be used
  // once the delegate has been reset.
  FakeActiveWindow* active = nullptr;
  bool atLogin = false;  // the desktop starts Ferrow at login
  // Destroying the delegate can close the engine, and the handler for that call appends to log, so
  // log and api must still exist at that moment.
  std::unique_ptr<AppDelegate> delegate;  // last: goes first

  // The flag goes into the store before make() creates the settings from it. The close handler
  // captures this, so a World has to stay where it was built.
  explicit World(bool onboarded = true) {
    if (onboarded) store.put("onboardingDone", true);
    api.on("fw_engine_close", [this](const auto&) {
      log.push_back("close");
      return std::nullopt;
    });
  }

  // Creates the delegate without launching it. atLogin is passed by value here, so a test has to
  // set it beforehand; parts and process are handed over as the World's own objects, and a test
  // can go on changing them.
  AppDelegate& make() {
    settings = std::make_unique<AppSettings>(store);
    auto window = std::make_unique<FakeActiveWindow>();
    active = window.get();
    delegate = std::make_unique<AppDelegate>(AppDelegate::Setup{
        *settings, parts, process, main, std::make_unique<testing::LoggedGrabber>(log, grabs), std::move(window),
        atLogin});
    return *delegate;
  }
  // Launches, then runs what the launch queued on the main executor, so the caller sees a
  // completed start. Switches on parts, process and grabs that should affect the launch must be
  // set before this call.
  AppDelegate& launch() {
    make().launch();
    main.runUntilIdle();
    return *delegate;
  }
  // The log from now on.
  Log since(size_t mark) const { return Log(log.begin() + mark, log.end()); }

  // The fake process records exit codes instead of ending, so a test can go on inspecting the
  // delegate after a quit.
  bool ended() const { return !process.exits.empty(); }
  QString openTitle() const { return delegate->statusMenu()->openItem()->text(); }
  QString pauseTitle() const { return delegate->statusMenu()->pauseItem()->text(); }
  // Presses the chord as the X server would report it, then runs the queued work. x_time should
  // arrive unchanged at the launcher: a press at 77 logs "launcher.show 77".
  void press(const HotKeyConfig& config, uint32_t x_time = 0) {
    grabs.press(*chordFor(config), x_time);
    main.runUntilIdle();
  }
};

// --- Launch ------------------------------------------------------------------

TEST(AppDelegateTest, LaunchMakesThePartsThenTheTrayThenRegistersThenStartsIndexing) {
  World w;
  w.launch();
  // The whole log is compared in order, so an additional part or a swapped step fails here. The
  // shortcut is grabbed after the tray is made, and the indexer starts last.
  EXPECT_THAT(w.log, ElementsAre("openCore", "indexer", "search", "launcher", "diagnostics", "powerOff", "tray",
                                 "prefetch", "updater", "grab " + chord(kDefaultKey), "volumes", "volumes.start",
                                 "indexer.start"));
  EXPECT_TRUE(w.delegate->hotKeyRegistered());
  EXPECT_EQ(w.parts.tray->tool_tip, "Ferrow");
  EXPECT_EQ(w.parts.tray->menu, w.delegate->statusMenu()->menu());
  EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+Space)");
}

TEST(AppDelegateTest, IndexingStartsOnlyOnceTheOnboardingIsFinished) {
  struct Case {
    bool onboarded;
    bool hasOnboarding;  // this build has the first-run window
    int startsAtLaunch;
  };
  // Only the middle case waits: the onboarding is unfinished and there is a window in which to
  // finish it. Without such a window nothing could ever report the finish, so indexing starts at
  // launch.
  const Case cases[] = {{true, true, 1}, {false, true, 0}, {false, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.onboarded << c.hasOnboarding);
    World w(c.onboarded);
    w.parts.hasWindows = c.hasOnboarding;
    w.launch();
    EXPECT_EQ(w.parts.indexer->starts, c.startsAtLaunch);
    if (c.startsAtLaunch == 0) {
      // An open onboarding holds back the indexer alone; the shortcut and the tray are already in
      // place.
      EXPECT_EQ(w.delegate->reach().get(), (Reach{"Ctrl+Alt+Space", ShortcutState::kRegistered, true}));
      w.parts.onboarding->finish();
      EXPECT_EQ(w.parts.indexer->starts, 1);
    }
  }
}

TEST(AppDelegateTest, UnderATestHarnessTheLaunchBuildsNothing) {
  World w;
  // Has to be set before launch(), which then returns without making any part. A quit request must
  // still work in that state and end with status 0.
  w.process.harness = true;
  w.launch();
  EXPECT_THAT(w.log, IsEmpty());
  EXPECT_EQ(w.delegate->statusMenu(), nullptr);
  EXPECT_FALSE(w.delegate->commands().available(Command::kQuit));
  EXPECT_THAT(w.api.calls(), IsEmpty());

  w.delegate->requestQuit(QuitReason::kSystem);
  EXPECT_THAT(w.process.exits, ElementsAre(0));
}

// An index that does not open: a damaged one (or a file that is no index)
// is offered to be moved aside for a new one, by default; whatever a new
// file cannot help (a folder that cannot be written, a full disk) keeps the
// one plain alert, with the reason, and status 1, without a tray.
TEST(AppDelegateTest, AnIndexThatDoesNotOpenIsMovedAsideWhenDamagedElseOneAlertAndStatusOne) {
  using Reply = testing::FakeEngineApi::Reply;
  // The same path has to show up in the alert texts and as the first argument of the probe and
  // set-aside calls.
  const std::string path = Core::defaultDBPath();
  const QString where = "The database at " + QString::fromStdString(path) + " could not be opened or created.";
  const QString title = "Ferrow cannot open its index";
  // The fake process joins title, text and buttons with " | ", so one string checks the whole
  // dialog.
  const QString offer = title + " | " + where +
                        "\n\nThe index is damaged. Ferrow can move it aside and build a new one from your files, "
                        "which are not touched. | Rebuild Index / Quit";
  // The fault field selects the offer to rebuild. A reply with another fault, or with an error
  // alone, leads straight to the alert.
  constexpr const char* kDamaged = R"({"error":"file is not a database","fault":"damaged"})";
  struct Case {
    const char* what;
    Reply probe;
    bool rebuild;    // the user's answer to the offer
    Reply setAside;  // fw_index_set_aside's answer
    bool opensAgain;
    std::vector<QString> asked, alerts;
    Log log;  // what was made, up to the end or the start of indexing
  };
  // A failed open is followed by a probe. If the probe reports damage, the user is asked, the file
  // is set aside and the open is repeated. If the probe succeeds, as in the last case, the open is
  // repeated without a question, and a second failure gives an alert that has no reason to add.
  const Case cases[] = {
      {"folder not writable", R"({"error":"unable to open database file"})", true, "{}", true, {},
       {title + " | " + where + "\n\nunable to open database file"}, {"openCore", "probeIndex", "onboarding.shutDown"}},
      {"disk full", R"({"error":"database or disk is full","fault":"disk_full"})", true, "{}", true, {},
       {title + " | " + where + "\n\ndatabase or disk is full"}, {"openCore", "probeIndex", "onboarding.shutDown"}},
      {"damaged, Quit", kDamaged, false, "{}", true, {offer}, {}, {"openCore", "probeIndex", "onboarding.shutDown"}},
      {"damaged, Rebuild Index", kDamaged, true, R"({"ok":true,"set_aside":"/x/index.sqlite.damaged"})", true,
       {offer}, {}, {"openCore", "probeIndex", "setIndexAside", "openCore", "indexer"}},
      {"damaged, cannot be moved", kDamaged, true, R"({"error":"Permission denied"})", true, {offer},
       {title + " | " + where + "\n\nPermission denied"},
       {"openCore", "probeIndex", "setIndexAside", "onboarding.shutDown"}},
      {"opens when probed, not after", R"({"ok":true})", true, "{}", false, {}, {title + " | " + where},
       {"openCore", "probeIndex", "openCore", "onboarding.shutDown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    int opens = 0;
    // The first open fails in every case, since opens is then 1. The second one succeeds if
    // opensAgain is set, which is how a rebuilt index is played.
    w.api.on("fw_engine_open", [&](const auto&) -> Reply {
      return ++opens > 1 && c.opensAgain ? Reply("") : std::nullopt;
    });
    w.api.reply("fw_index_probe", c.probe);
    w.api.reply("fw_index_set_aside", c.setAside);
    w.process.answer = c.rebuild;
    w.launch();
    EXPECT_THAT(w.process.asked, ::testing::ElementsAreArray(c.asked));
    EXPECT_THAT(w.process.alerts, ::testing::ElementsAreArray(c.alerts));
    // Both conditions are needed. "damaged, Quit" shows no alert but ends because the user
    // declined, while "damaged, cannot be moved" was accepted and ends with an alert.
    const bool runs = c.alerts.empty() && c.rebuild;
    EXPECT_THAT(w.process.exits, runs ? std::vector<int>{} : std::vector<int>{1});
    // Compares as many entries as the case lists, because a successful start goes on logging after
    // "indexer". The min keeps the range valid when the log is shorter, and the match then fails
    // on its length.
    EXPECT_THAT(Log(w.log.begin(), w.log.begin() + std::min(w.log.size(), c.log.size())),
                ::testing::ElementsAreArray(c.log));
    for (const auto& call : w.api.calls("fw_index_probe")) EXPECT_EQ(call.args[0], path);
    if (runs) {
      EXPECT_EQ(w.api.calls("fw_index_set_aside").at(0).args[0], path);
      EXPECT_EQ(w.parts.indexer->starts, 1);  // the new index is filled from scratch
    } else {
      // The index is opened before the tray is made and the shortcut grabbed, so a start that
      // fails there must leave neither behind.
      EXPECT_EQ(w.parts.tray, nullptr);
      EXPECT_THAT(w.grabs.calls, IsEmpty());
    }
  }
}

TEST(AppDelegateTest, MenuEntriesAreEnabledExactlyForThePartsThisBuildHas) {
  struct Case {
    bool hasWindows;
    bool updateController;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    World w;
    w.parts.hasWindows = c.hasWindows;
    w.parts.withUpdateController = c.updateController;
    w.launch();
    std::vector<std::pair<QString, bool>> states;
    // Separators carry no text to compare; leaving them out keeps the list to the ten entries a
    // user can choose.
    for (QAction* a : w.delegate->statusMenu()->menu()->actions()) {
      if (!a->isSeparator()) states.emplace_back(a->text(), a->isEnabled());
    }
    // Five entries open a window and follow this flag. Opening the launcher, pausing and both ways
    // of quitting have to work in a build without windows too.
    const bool win = c.hasWindows;
    EXPECT_THAT(states, ElementsAre(std::pair{QString("Open Ferrow  (Ctrl+Alt+Space)"), true},
                                    std::pair{QString::fromUtf8("Check for Updates…"), c.updateController},
                                    std::pair{QString::fromUtf8("Settings…"), win},
                                    std::pair{QString::fromUtf8("Replace Desktop Search…"), win},
                                    std::pair{QString("Help"), win}, std::pair{QString::fromUtf8("Diagnostics…"), win},
                                    std::pair{QString::fromUtf8("Send Feedback…"), win},
                                    std::pair{QString("Pause Indexing"), true}, std::pair{QString("Quit Ferrow"), true},
                                    std::pair{QString("Quit Ferrow Completely"), true}));
  }
}

TEST(AppDelegateTest, SettingsEntriesOpenTheWindowOnTheirTab) {
  World w;
  w.launch();
  const size_t mark = w.log.size();
  w.delegate->commands().run(Command::kOpenSettings);
  w.delegate->commands().run(Command::kReplaceDesktopSearch);
  EXPECT_THAT(w.since(mark), ElementsAre("settings.show -", "settings.show spotlight"));
}

// --- Hot keys and settings ---------------------------------------------------

TEST(AppDelegateTest, TheLauncherKeyShowsOrHidesByWhereThePanelIs) {
  struct Case {
    bool visible;
    bool active;
    const char* expected;
  };
  // Hiding needs a panel that is both visible and active. A panel that is visible but covered is
  // shown again, with the time of the key press, instead of disappearing when the user wanted it.
  const Case cases[] = {
      {false, false, "launcher.show 77"},
      {true, true, "launcher.hide deactivate"},
      {true, false, "launcher.show 77"},  // behind another window: brought forward
  };
  for (const Case& c : cases) {
    World w;
    w.launch();
    w.parts.launcher->visible = c.visible;
    w.parts.launcher->active = c.active;
    const size_t mark = w.log.size();
    w.press(kDefaultKey, 77);
    EXPECT_THAT(w.since(mark), ElementsAre(c.expected)) << c.visible << c.active;
  }
}

TEST(AppDelegateTest, KeyCodeThenModifiersRegisterTwiceAndReachTheIndexerOnce) {
  World w;
  w.launch();
  const size_t mark = w.log.size();
  // Key code and modifiers are two separate writes, so for a moment the chord mixes the new key
  // with the old modifiers. half is that state, and whole is what the user meant.
  const HotKeyConfig half{40, kControlKeyMask | kAltKeyMask}, whole{40, kControlKeyMask | kShiftKeyMask};

  w.settings->setHotKeyCode(40);
  w.main.advance(300ms);
  w.settings->setHotKeyModifiers(whole.modifiers);
  // The shortcut follows each write at once, and the old chord is released before the next one is
  // grabbed. The mixed chord is therefore held for a while and has to be given back as well.
  EXPECT_THAT(w.since(mark), ElementsAre("release " + chord(kDefaultKey), "grab " + chord(half),
                                         "release " + chord(half), "grab " + chord(whole)));
  EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Shift+K)");

  // The indexer hears of changes 600 ms after the last write. The writes came at 0 and 300 ms, so
  // nothing may arrive by 899 ms, and one snapshot with both changes is due at 900 ms.
  w.main.advance(599ms);
  EXPECT_THAT(w.parts.indexer->snapshots, IsEmpty());
  w.main.advance(1ms);
  ASSERT_EQ(w.parts.indexer->snapshots.size(), 1u);
  EXPECT_EQ(w.parts.indexer->snapshots[0], w.settings->snapshot());
  // A long wait afterwards shows that the delay runs once per burst of writes and does not repeat.
  w.main.advance(10s);
  EXPECT_EQ(w.parts.indexer->snapshots.size(), 1u);
}

TEST(AppDelegateTest, AnUnchangedShortcutStaysRegisteredButRetitlesAndRestartsTheWait) {
  World w;
  w.launch();
  const size_t mark = w.log.size();
  w.parts.indexer->publishPaused(true);  // the menu has not been told

  // A write that has nothing to do with pausing still refreshes the titles, which is how the menu
  // picks up the paused state here.
  w.settings->setCpuTarget(20);
  EXPECT_EQ(w.pauseTitle(), "Resume Indexing");
  w.main.advance(500ms);
  w.settings->setCpuTarget(30);
  // 1000 ms have passed since the first write but 500 ms since the second, which started the wait
  // anew. Another 100 ms completes the 600, and the snapshot carries the later value, 30.
  w.main.advance(500ms);
  EXPECT_THAT(w.parts.indexer->snapshots, IsEmpty());
  w.main.advance(100ms);
  ASSERT_EQ(w.parts.indexer->snapshots.size(), 1u);
  EXPECT_EQ(w.parts.indexer->snapshots[0].cpuTarget, 30);
  EXPECT_THAT(w.since(mark), IsEmpty());  // no registration
}

TEST(AppDelegateTest, ARefusedShortcutShowsUnavailableAndAnUnrelatedSettingDoesNotTryItAgain) {
  World w;
  const HotKeyConfig taken{40, kControlKeyMask | kAltKeyMask};
  // Taken before the launch, but of no effect until the user picks this chord, since the launch
  // registers the default one.
  w.grabs.takeByOtherClient(*chordFor(taken));
  w.launch();
  const size_t mark = w.log.size();

  w.settings->setHotKeyCode(40);
  EXPECT_FALSE(w.delegate->hotKeyRegistered());
  EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+K unavailable)");
  EXPECT_EQ(w.delegate->reach().get().state, ShortcutState::kTaken);
  // The chord itself is unchanged by this write, so no second "refused" entry may appear below.
  w.settings->setIncludeHidden(true);
  // The old chord is released before the new one is tried. After a refusal Ferrow therefore holds
  // no launcher shortcut at all, and it does not fall back to the previous one.
  EXPECT_THAT(w.since(mark), ElementsAre("release " + chord(kDefaultKey), "refused " + chord(taken)));

  // The refused chord belongs to the other client, so pressing it must not reach the launcher.
  w.press(taken);
  EXPECT_FALSE(w.parts.launcher->visible);
  w.settings->setHotKeyCode(49);
  EXPECT_TRUE(w.delegate->hotKeyRegistered());
  EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+Space)");
  EXPECT_EQ(w.delegate->reach().get().state, ShortcutState::kRegistered);
}

// The user freed the chord in the desktop's settings, as the settings ask,
// and chose it again (recorded it, or "Use Super+Space"): it is registered,
// although it is the one stored.
TEST(AppDelegateTest, AShortcutChosenAgainIsRegisteredAgainAlsoWhenUnchanged) {
  World w;
  w.grabs.takeByOtherClient(*chordFor(kDefaultKey));
  w.launch();
  ASSERT_FALSE(w.delegate->hotKeyRegistered());
  w.grabs.freeByOtherClient(*chordFor(kDefaultKey));
  const size_t mark = w.log.size();

  // Both writes store the value that is already there. Writing the shortcut's own settings counts
  // as choosing it, unlike an unrelated setting, which leaves a refused chord alone.
  w.settings->setHotKeyCode(kDefaultKey.keyCode);
  w.settings->setHotKeyModifiers(kDefaultKey.modifiers);
  EXPECT_TRUE(w.delegate->hotKeyRegistered());
  EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+Space)");
  EXPECT_EQ(w.delegate->reach().get().state, ShortcutState::kRegistered);
  // Each write registers: the held chord is released and grabbed again.
  EXPECT_THAT(w.since(mark), ElementsAre("grab " + chord(kDefaultKey), "release " + chord(kDefaultKey),
                                         "grab " + chord(kDefaultKey)));
  w.press(kDefaultKey);
  EXPECT_TRUE(w.parts.launcher->visible);
}

// The other application let the chord go: it is taken the next time the
// user turns to Ferrow, and every place that said "unavailable" follows.
TEST(AppDelegateTest, AnUnavailableShortcutIsTriedAgainWhenTheUserTurnsToFerrow) {
  struct Way {
    const char* name;
    // Runs up to three times per World: while the chord is taken, after it is freed, and once it
    // is registered.
    std::function<void(World&)> turn;
  };
  const Way ways[] = {
      {"the launcher", [](World& w) { w.delegate->commands().run(Command::kOpenLauncher); }},
      {"Settings", [](World& w) { w.delegate->commands().run(Command::kOpenSettings); }},
      {"the desktop-search settings", [](World& w) { w.delegate->commands().run(Command::kReplaceDesktopSearch); }},
      {"Help", [](World& w) { w.delegate->commands().run(Command::kOpenHelp); }},
      {"Diagnostics", [](World& w) { w.delegate->commands().run(Command::kOpenDiagnostics); }},
      {"a second start", [](World& w) { w.delegate->reopen(); }},
      {"a window of Ferrow activated", [](World& w) { w.process.onActivated(); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    World w;
    w.grabs.takeByOtherClient(*chordFor(kDefaultKey));
    w.launch();
    std::vector<ShortcutState> seen;
    // Reports changes from now on, without the current value; otherwise seen would begin with
    // kTaken. The subscription has to stay in scope for as long as the test wants to be told.
    const Subscription following = w.delegate->reach().observe([&](const Reach& r) { seen.push_back(r.state); });

    way.turn(w);  // still held: refused again, still unavailable
    EXPECT_FALSE(w.delegate->hotKeyRegistered());
    EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+Space unavailable)");
    w.grabs.freeByOtherClient(*chordFor(kDefaultKey));
    way.turn(w);
    EXPECT_TRUE(w.delegate->hotKeyRegistered());
    EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+Space)");
    // A single entry: the first turn was refused again, and an unchanged state is not announced.
    EXPECT_EQ(seen, std::vector{ShortcutState::kRegistered});
    const size_t mark = w.log.size();
    way.turn(w);  // registered: left alone
    // The turn itself may log something, such as showing the launcher, so the check is for the
    // lack of a grab and not for an empty log.
    EXPECT_THAT(w.since(mark), ::testing::Not(::testing::Contains(::testing::StartsWith("grab"))));
  }
}

// Without a tray nothing would show that a start by the user did anything;
// the desktop's start at login stays quiet, and a first run shows the
// welcome instead.
TEST(AppDelegateTest, AStartByTheUserShowsTheLauncherWhenThereIsNoTray) {
  struct Case {
    const char* name;
    bool tray;
    bool atLogin;
    bool onboarded;
    bool shown;
  };
  // The launcher appears when three things hold together: there is no tray, the user made the
  // start, and the onboarding is done. Each of the other cases breaks one of them.
  const Case cases[] = {
      {"no tray", false, false, true, true},
      {"a tray", true, false, true, false},
      {"at login", false, true, true, false},
      {"the first run", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w(c.onboarded);
    w.parts.trayPresent = c.tray;
    w.atLogin = c.atLogin;
    w.launch();
    EXPECT_EQ(w.parts.launcher->visible, c.shown);
  }
}

// The desktop answers whether it has a tray only after the launch: the
// launcher waits for that answer.
TEST(AppDelegateTest, TheStartWaitsForTheTraysAnswer) {
  for (const bool tray : {false, true}) {
    SCOPED_TRACE(tray);
    World w;
    // Keeps the tray's answer back, so that the launch ends with the question open. Showing the
    // launcher at that point would be wrong for a desktop whose tray is merely slow to report.
    w.parts.trayKnown = false;
    w.parts.trayPresent = false;
    w.launch();
    EXPECT_FALSE(w.parts.launcher->visible);
    // Sets what the tray will say before answer() delivers it. The launcher opens on a "no" and
    // stays hidden on a "yes".
    w.parts.tray->present = tray;
    w.parts.tray->answer();
    EXPECT_EQ(w.parts.launcher->visible, !tray);
  }
}

// Another client took the chord while a recorder held the grabs off: when
// they come back it is gone, and Ferrow says so everywhere it names it.
TEST(AppDelegateTest, AShortcutLostAtResumeTurnsUnavailableLikeARefusedOne) {
  World w;
  w.launch();
  std::vector<ShortcutState> seen;
  const Subscription following = w.delegate->reach().observe([&](const Reach& r) { seen.push_back(r.state); });

  // While suspended the chord is free for others to take, so the grab can fail at resume even
  // though Ferrow held it without trouble before.
  w.grabs.suspend();
  w.grabs.takeByOtherClient(*chordFor(kDefaultKey));
  w.grabs.resume();
  // Runs the work queued on the main executor before the state is checked.
  w.main.runUntilIdle();
  EXPECT_FALSE(w.delegate->hotKeyRegistered());
  EXPECT_EQ(w.openTitle(), "Open Ferrow  (Ctrl+Alt+Space unavailable)");
  // One change is announced, from registered to taken; suspending by itself must not be announced
  // as a loss.
  EXPECT_EQ(seen, std::vector{ShortcutState::kTaken});

  const size_t mark = w.log.size();
  w.settings->setIncludeHidden(true);  // the shortcut unchanged: not tried again
  w.press(kDefaultKey);
  // Covers both steps above: the unrelated setting brings no new attempt, and a press of the lost
  // chord does not open the launcher.
  EXPECT_THAT(w.since(mark), IsEmpty());
}

TEST(AppDelegateTest, TheReachSaysWhyTheShortcutIsUnavailableAndWhetherATrayExists) {
  struct Case {
    bool globalKeys;
    bool taken;
    bool tray;
    Reach expected;
  };
  // The chord keeps its name in each state, so that a message can say which shortcut is
  // unavailable. The state tells a chord held by another client from a session without global
  // keys.
  const Case cases[] = {
      {true, false, true, {"Ctrl+Alt+Space", ShortcutState::kRegistered, true}},
      {true, true, false, {"Ctrl+Alt+Space", ShortcutState::kTaken, false}},
      {false, false, false, {"Ctrl+Alt+Space", ShortcutState::kNoGlobalKeys, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.globalKeys << c.taken << c.tray);
    World w;
    w.grabs.global_keys = c.globalKeys;
    if (c.taken) w.grabs.takeByOtherClient(*chordFor(kDefaultKey));
    w.parts.trayPresent = c.tray;
    w.launch();
    EXPECT_EQ(w.delegate->reach().get(), c.expected);
  }
}

// A panel that starts after Ferrow: its tray is said at once, and Quit
// hides into it from then on.
TEST(AppDelegateTest, ATrayThatComesLaterIsTakenInAtOnce) {
  World w;
  w.parts.trayPresent = false;
  w.launch();
  EXPECT_FALSE(w.delegate->reach().get().tray);
  // The tray reports a change by itself, with no relaunch and no settings write in between.
  w.parts.tray->change(true);
  EXPECT_TRUE(w.delegate->reach().get().tray);
  // No setting is written in this test, so hiding on Quit is also what a fresh store gives once a
  // tray exists.
  w.delegate->commands().run(Command::kQuit);
  EXPECT_TRUE(w.delegate->hiddenInTray());
  EXPECT_FALSE(w.ended());
}

TEST(AppDelegateTest, TheFileManagersFindKeyFollowsTheSettingAtOnce) {
  World w;
  w.launch();
  // A file manager is active before the setting is switched on, so the grab has to come from the
  // setting alone, without waiting for another change of window.
  w.active->activate("Thunar");
  const size_t mark = w.log.size();
  const HotKeyConfig find = FinderKey::kFind;

  w.settings->setFinderFind(true);
  // With the panel visible and active the launcher key would hide it. The find key has to show it
  // all the same, passing on its own press time, 5.
  w.parts.launcher->visible = w.parts.launcher->active = true;
  w.press(find, 5);  // shows, never hides
  w.settings->setFinderFind(false);
  EXPECT_THAT(w.since(mark), ElementsAre("grab " + chord(find), "launcher.show 5", "release " + chord(find)));
}

TEST(AppDelegateTest, PauseTitleShowsTheNewStateRightAfterEachToggle) {
  World w;
  w.launch();
  // Goes through the menu's own action, so the entry's connection is covered along with the title.
  // The queued work has to run before the new title is read.
  w.delegate->statusMenu()->pauseItem()->trigger();
  w.main.runUntilIdle();
  EXPECT_EQ(w.pauseTitle(), "Resume Indexing");
  w.delegate->statusMenu()->pauseItem()->trigger();
  w.main.runUntilIdle();
  EXPECT_EQ(w.pauseTitle(), "Pause Indexing");
}

// --- Quitting ----------------------------------------------------------------

TEST(AppDelegateTest, QuitRules) {
  enum How { kQuit, kQuitCompletely, kSignal, kPowerOffThenQuit, kRestartThenQuit };
  struct Case {
    bool tray;
    bool keepInTray;
    How how;
    bool ends;
  };
  // One combination hides: a plain Quit with a tray present and the setting on. Without a tray
  // there would be nothing left to bring Ferrow back with, so Quit then ends it whatever the
  // setting says.
  const Case cases[] = {
      {true, true, kQuit, false},  {true, false, kQuit, true},           {false, true, kQuit, true},
      {true, true, kQuitCompletely, true}, {false, false, kQuitCompletely, true}, {true, true, kSignal, true},
      {true, true, kPowerOffThenQuit, true}, {true, true, kRestartThenQuit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tray << c.keepInTray << c.how);
    World w;
    // Needed by the restart case, which announces the restart through this controller.
    w.parts.withUpdateController = true;
    w.launch();
    w.settings->setKeepInMenuBar(c.keepInTray);
    // Changed after the launch and without a notification, so the decision has to rest on the
    // tray's state at the moment of quitting.
    w.parts.tray->present = c.tray;
    switch (c.how) {
      case kQuit:
        w.delegate->commands().run(Command::kQuit);
        break;
      case kQuitCompletely:
        w.delegate->commands().run(Command::kQuitCompletely);
        break;
      case kSignal:
        w.delegate->requestQuit(QuitReason::kSystem);
        break;
      case kPowerOffThenQuit:
        // The notice alone ends nothing. It makes the plain quit that follows end the process,
        // although tray and setting would otherwise hide it. An announced restart works the same
        // way.
        w.parts.powerOffNotice();
        w.delegate->requestQuit();
        break;
      case kRestartThenQuit:
        w.parts.updateController->announceRestart();
        w.delegate->requestQuit();
        break;
    }
    EXPECT_EQ(w.process.exits, c.ends ? std::vector<int>{0} : std::vector<int>{});
    // Hidden and ended exclude each other: each case must lead to exactly one of them.
    EXPECT_EQ(w.delegate->hiddenInTray(), !c.ends);
  }
}

TEST(AppDelegateTest, AfterACancelledLogOutTheNextQuitStillEnds) {
  World w;
  w.launch();
  w.parts.powerOffNotice();  // the session manager asked, then the user cancelled
  // The notice does not expire: an hour later on the virtual clock a plain Quit still ends the
  // process instead of hiding it.
  w.main.advance(1h);
  w.delegate->commands().run(Command::kQuit);
  EXPECT_THAT(w.process.exits, ElementsAre(0));
}

TEST(AppDelegateTest, HidingLeavesTheProcessTheHotKeyAndIndexingRunning) {
  World w;
  w.launch();
  w.process.windowsVisible = true;
  w.parts.launcher->visible = true;
  const size_t mark = w.log.size();

  w.delegate->commands().run(Command::kQuit);
  EXPECT_EQ(w.process.hides, 1);
  EXPECT_FALSE(w.process.windowsVisible);
  // The launcher is hidden as a step of its own, next to the process hiding its windows. Since
  // this is the sole new entry, the chord was not released and the indexer not shut down.
  EXPECT_THAT(w.since(mark), ElementsAre("launcher.hide"));
  EXPECT_TRUE(w.delegate->hiddenInTray());
  EXPECT_FALSE(w.ended());

  // The press arrives because the grab outlived the hiding.
  w.press(kDefaultKey, 9);
  EXPECT_TRUE(w.parts.launcher->visible);
  EXPECT_TRUE(w.delegate->hiddenInTray());  // the launcher shows without leaving the tray
  // Opening a proper window brings Ferrow back out of the tray, whereas the launcher panel leaves
  // it hidden.
  w.delegate->commands().run(Command::kOpenSettings);
  EXPECT_FALSE(w.delegate->hiddenInTray());
}

TEST(AppDelegateTest, ReopenBringsForwardWhatTheUserLeft) {
  struct Case {
    bool windowsVisible;
    bool onboardingUnfinished;
    const char* expected;  // "raise" when the visible windows are raised
  };
  // An unfinished onboarding comes first, even with windows visible. After it come the visible
  // windows, and the launcher is the last resort, with time 0 because no key was pressed.
  const Case cases[] = {
      {false, false, "launcher.show 0"},
      {true, false, "raise"},
      {false, true, "onboarding.show"},
      {true, true, "onboarding.show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.windowsVisible << c.onboardingUnfinished);
    World w(!c.onboardingUnfinished);
    w.launch();
    w.delegate->commands().run(Command::kQuit);  // hidden into the tray
    // Has to come after Quit, because hiding resets windowsVisible to false.
    w.process.windowsVisible = c.windowsVisible;
    const size_t mark = w.log.size();
    w.delegate->reopen();
    EXPECT_FALSE(w.delegate->hiddenInTray());
    // Raising is counted by the fake process and not written to the log, so the word in the table
    // selects a different check.
    if (std::string(c.expected) == "raise") {
      EXPECT_EQ(w.process.raises, 1);
      EXPECT_THAT(w.since(mark), IsEmpty());
    } else {
      EXPECT_THAT(w.since(mark), ElementsAre(c.expected));
    }
  }
}

TEST(AppDelegateTest, AFinishedOnboardingIsNotShownAgainOnReopen) {
  World w(false);
  w.launch();
  // The store began without the finished flag, so reopen has to go by what happened during this
  // run.
  w.parts.onboarding->finish();
  const size_t mark = w.log.size();
  w.delegate->reopen();
  EXPECT_THAT(w.since(mark), ElementsAre("launcher.show 0"));
}

// --- The end -----------------------------------------------------------------

TEST(AppDelegateTest, TheEngineClosesLastAfterEveryWorkerStopped) {
  World w;
  w.launch();
  const size_t mark = w.log.size();
  w.delegate->requestQuit(QuitReason::kSystem);
  // The windows and the shortcut go first, so that no new work can be started by the user. Then
  // the indexer is stopped, and search and diagnostics are waited for, since they may still be
  // using the engine.
  EXPECT_THAT(w.since(mark), ElementsAre("onboarding.shutDown", "release " + chord(kDefaultKey), "indexer.shutdown",
                                         "search.wait", "diagnostics.wait"));
  EXPECT_THAT(w.process.exits, ElementsAre(0));
  // The delegate has given the engine up, but no "close" is in the log yet; that entry comes when
  // the delegate is destroyed below.
  EXPECT_TRUE(w.delegate->engineReleased());

  w.delegate.reset();
  EXPECT_EQ(w.log.back(), "close");
  // Quitting and destroying the delegate both belong to the teardown, yet the engine must be
  // closed once, as a second close would act on a handle that is gone.
  EXPECT_EQ(std::ranges::count(w.log, "close"), 1);
  std::vector<std::string> engineCalls;  // the engine's own, without the freeing of replies
  for (const auto& call : w.api.calls()) {
    if (call.function != "fw_string_free") engineCalls.push_back(call.function);
  }
  EXPECT_EQ(engineCalls.back(), "fw_engine_close");
  EXPECT_EQ(std::ranges::count(engineCalls, "fw_cancel_indexing"), 1);
}

TEST(AppDelegateTest, AWorkerStillInTheEngineKeepsItOpen) {
  struct Case {
    bool indexerStops, searchDone, diagnosticsDone;
  };
  // Each case leaves a single worker unfinished, so every one of the three must be enough to keep
  // the engine open.
  for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.indexerStops << c.searchDone << c.diagnosticsDone);
    World w;
    w.launch();
    w.parts.indexer->stops = c.indexerStops;
    w.parts.search->done = c.searchDone;
    w.parts.diagnostics->done = c.diagnosticsDone;
    w.delegate->requestQuit(QuitReason::kSystem);
    // A worker that does not stop may not hold up the quit: the process ends with status 0, and
    // the engine is left open instead of being closed under a running call.
    EXPECT_THAT(w.process.exits, ElementsAre(0));
    EXPECT_FALSE(w.delegate->engineReleased());
    EXPECT_THAT(w.api.calls("fw_engine_close"), IsEmpty());
  }
}

}  // namespace
}  // namespace ferrow::app
